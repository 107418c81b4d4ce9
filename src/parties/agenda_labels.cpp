#include "agenda_labels.h"

#include "platform/database.h"
#include "platform/dataset.h"

namespace ravelmon::parties {

QString agendaLabelField(int n) { return QStringLiteral("T%1").arg(n); }

int agendaLabelLimit(int n) { return n == 31 ? 100 : n <= 15 ? 25 : 15; }

QString agendaLabelLimitNote(int n) { return QStringLiteral(" Máximo %1 carácteres").arg(agendaLabelLimit(n)); }

QStringList readAgendaLabels(const Database &db, AgendaBook book)
{
    QStringList fields;
    for (int i = 1; i <= 31; ++i)
        fields << agendaLabelField(i);
    SqlQuery q(db, QStringLiteral("SELECT %1 FROM ConfigAge WHERE Registro = :r").arg(fields.join(QStringLiteral(", "))));
    q.bind(QStringLiteral(":r"), int(book));
    q.exec();
    QStringList out;
    const bool found = q.next();
    for (int i = 0; i < 31; ++i)
        out << (found ? q.value(i).toString() : QString());
    return out;
}

std::unique_ptr<Dataset> agendaLabelsRecord(Database &db, AgendaBook book)
{
    auto ds = std::make_unique<Dataset>(db, QStringLiteral("ConfigAge"));
    ds->setRange({QStringLiteral("Registro")}, {int(book)});
    ds->open();
    return ds;
}

QString companiesAgendaTitle(Database &db)
{
    const QString t31 = scalar(db, QStringLiteral("SELECT T31 FROM ConfigAge WHERE Registro = 2")).toString();
    if (!t31.isEmpty())
        return t31;
    const QString title = QString::fromUtf8(DefaultCompaniesTitle);
    execute(db, QStringLiteral("UPDATE ConfigAge SET T31 = :t WHERE Registro = 2"), {{QStringLiteral(":t"), title}});
    return title;
}

QString companiesAgendaCaption(const QString &title)
{
    return title == QLatin1String(DefaultCompaniesTitle) ? QStringLiteral("Agenda de Empresas") : title;
}

} // namespace ravelmon::parties
