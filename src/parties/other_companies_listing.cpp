#include "other_companies_listing.h"

#include <QDir>
#include <QFile>

#include "parties/agenda_labels.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/private_file.h"
#include "platform/schema.h"
#include "platform/session.h"
#include "platform/sql_condition.h"
#include "platform/windows1252.h"

namespace ravelmon::parties {

QString listinSql(const ListinFilter &filter, QVariantMap &binds)
{
    SqlCondition where;
    if (!filter.tipo.isEmpty())
        where.add(QStringLiteral("Tipo = ?"), {filter.tipo});
    const std::pair<const char *, const QString *> contains[] = {
        {"Poblacion", &filter.poblacion}, {"Provincia", &filter.provincia}, {"CP", &filter.cp}};
    for (const auto &[column, value] : contains)
        if (!value->isEmpty())
            where.add(likeIgnoringCase(QLatin1String(column)), {QLatin1Char('%') + likeLiteral(*value) + QLatin1Char('%')});
    binds = where.binds();
    return QStringLiteral("SELECT * FROM EmpresasVarias WHERE 1 = 1")
           + (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text()) + QStringLiteral(" ORDER BY Empresa");
}

QString listinExportName(const QDateTime &at)
{
    return QStringLiteral("Exportacion") + at.toString(QStringLiteral("ddMMyyyy_HHmmss")) + QStringLiteral(".xls");
}

namespace {
QString exportValue(const QVariant &v)
{
    if (v.isNull())
        return {};
    QString text;
    switch (v.typeId()) {
    case QMetaType::QDate: text = v.toDate().toString(QStringLiteral("dd/MM/yyyy")); break;
    case QMetaType::Double:
    case QMetaType::Float: text = QString::number(v.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); break;
    default: text = v.toString(); break;
    }
    // A tab or a line break would move the rest of the line to other columns or rows.
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}
} // namespace

QByteArray listinExportText(const QStringList &columns, const std::vector<QVariantList> &rows)
{
    QString out;
    for (const QString &c : columns)
        out += c + QLatin1Char('\t');
    out += QStringLiteral("\r\n");
    for (const QVariantList &row : rows) {
        for (const QVariant &v : row)
            out += exportValue(v) + QLatin1Char('\t');
        out += QStringLiteral("\r\n");
    }
    return toWindows1252(out);
}

ListinRows readListinRows(Session &s, const ListinFilter &filter)
{
    QVariantMap binds;
    SqlQuery q(s.db(), listinSql(filter, binds));
    q.bindAll(binds).exec(QStringLiteral("Listado de Empresas varias"));
    const TableDef &def = s.schema().get(QStringLiteral("EmpresasVarias"));
    ListinRows out;
    const QSqlRecord rec = q.record();
    std::vector<ColType> types;
    for (int i = 0; i < rec.count(); ++i) {
        out.columns << rec.fieldName(i);
        const Column *c = def.column(rec.fieldName(i));
        types.push_back(c ? c->type : ColType::Text);
    }
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < rec.count(); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull())
                row << QVariant();
            else if (types[size_t(i)] == ColType::Date)
                row << QDate::fromString(v.toString().left(10), Qt::ISODate);
            else if (types[size_t(i)] == ColType::Float)
                row << v.toDouble();
            else
                row << v;
        }
        out.rows.push_back(row);
    }
    return out;
}

QString writeListinExport(Session &s, const ListinRows &rows)
{
    const QString folder = s.paths().programDir();
    AppPaths::ensureDir(folder);
    const QString path = QDir(folder).filePath(listinExportName(s.clock().now()));
    QString why;
    if (!writeWholeFile(path, listinExportText(rows.columns, rows.rows), &why))
        throw UserError(QStringLiteral("No se puede escribir el fichero %1: %2").arg(QDir::toNativeSeparators(path), why));
    return path;
}

// ------------------------------------------------------------------ layout

TFLisListin::TFLisListin(Session &s, const ListinRows &rows) : s_(s)
{
    using namespace report;
    const QStringList labels = readAgendaLabels(s.db(), AgendaBook::Companies);
    auto label = [&](int n) { return labels.value(n - 1); };
    for (const QVariantList &r : rows.rows) {
        QVariantMap m;
        for (int i = 0; i < rows.columns.size(); ++i)
            m.insert(rows.columns[i], r.value(i));
        source_.add(m);
    }
    lay_.title = QStringLiteral("Listado de ") + label(31);
    lay_.setLandscape();
    lay_.setSource(&source_);
    const double w = lay_.printableWidth();
    Band &h = lay_.pageHeader;
    h.text(0, 0, w, 8, lay_.title, bold(13), Align::Center);
    h.height = 10;
    // Each heading is the user's label with a blank in front.
    const std::pair<int, const char *> cols[] = {{2, "Empresa"}, {5, "Poblacion"}, {4, "Domicilio"}, {6, "Tel1"},
                                                 {7, "Tel2"},    {16, "Tipo"},     {3, "Propietario"}};
    const double widths[] = {60, 40, 60, 25, 25, 25, 0};
    std::vector<ColumnDef> defs;
    double used = 0;
    for (size_t i = 0; i < std::size(cols); ++i) {
        // The owner takes what is left of the line; columns stand 1 mm apart.
        const double width = widths[i] > 0 ? widths[i] : w - used;
        defs.push_back({QLatin1Char(' ') + label(cols[i].first), QString::fromLatin1(cols[i].second), width});
        used += width + 1;
    }
    lay_.setColumns(defs);
    lay_.addStandardFooter();
}

std::shared_ptr<report::Document> TFLisListin::render()
{
    report::RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::parties
