/*
 * Keeps the prospective clients (`ClientesPotenciales`) and their visits (`VisitasPotenciales`)
 * for their window, and builds the prospects listing. The visits dataset is a detail of the
 * prospects one, linked by `Id` to `Cliente`. Deleting a prospect asks first and keeps its `Id` in
 * deleting_; once the row is gone, its visits are removed too. The listing side turns a
 * ProspectSelection into heading lines, a check for reversed ranges and a query ordered by the
 * chosen grouping. TFGC_LisLocales lays these out in landscape, with one group per value of the
 * grouping column.
 */
#include "potential_clients.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::service {

Prospects::Prospects(Session &s) : s_(s)
{
    prospects_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("ClientesPotenciales"));
    prospects_->setIndexName(QStringLiteral("iLocal"));
    // Writes go through a transaction, so afterDelete's DELETE of the visits commits or fails
    // together with the prospect's deletion.
    prospects_->setPostInTransaction(true);
    prospects_->checkBeforePost.push_back([this](Dataset &d) { checkProspect(d); });
    prospects_->beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });
    prospects_->afterDelete.push_back([this](Dataset &d) { afterDelete(d); });
    visits_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("VisitasPotenciales"));
    visits_->setIndexName(QStringLiteral("iCliente"));
    // The visits shown are those whose `Cliente` equals the current prospect's `Id`.
    visits_->setMaster(prospects_.get(), {QStringLiteral("Id")}, {QStringLiteral("Cliente")});
    visits_->onNewRecord.push_back([this](Dataset &d) { onNewVisit(d); });
}

Prospects::~Prospects() = default;

void Prospects::open()
{
    // The master opens before its detail, so the visits open on the current prospect.
    prospects_->open();
    visits_->open();
}

void Prospects::close()
{
    // The detail goes first, so an edit pending in the visits is cancelled before its master
    // closes.
    for (Dataset *d : {visits_.get(), prospects_.get()}) {
        if (d->isEditing())
            d->cancel();
        d->close();
    }
}

QStringList Prospects::comerciales() const
{
    // Only active employees are offered; a null INACTIVO counts as active.
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE INACTIVO = 0 OR INACTIVO IS NULL ORDER BY Codigo"));
}

void Prospects::checkProspect(Dataset &d)
{
    // A name of only spaces counts as missing; the warning is shown and Abort stops the post.
    if (d.field(QStringLiteral("Local")).asString().trimmed().isEmpty()) {
        s_.msg().warning(QStringLiteral("EL NOMBRE DEL LOCAL ES OBLIGATORIO"));
        throw Abort();
    }
}

void Prospects::beforeDelete(Dataset &d)
{
    if (!s_.msg().confirm(QStringLiteral("¿DESEA BORRAR EL CLIENTE POTENCIAL Y TODAS SUS VISITAS?")))
        throw Abort();
    // The `Id` is kept for afterDelete, which deletes the visits by it.
    deleting_ = d.value(QStringLiteral("Id"));
}

void Prospects::afterDelete(Dataset &)
{
    // In the deletion's transaction: a prospect never goes without its visits, nor they without it.
    execute(s_.db(), QStringLiteral("DELETE FROM VisitasPotenciales WHERE Cliente = :id"), {{QStringLiteral(":id"), deleting_}});
    // Cleared so that a later deletion never reuses it. The visits dataset is then refreshed to
    // drop the rows just removed.
    deleting_.clear();
    visits_->refresh();
}

void Prospects::onNewVisit(Dataset &d)
{
    d.setValue(QStringLiteral("Fecha"), s_.today());
    // A new visit takes the `Comercial` of the prospect currently selected in the master.
    d.setValue(QStringLiteral("Comercial"), prospects_->value(QStringLiteral("Comercial")));
}

// ------------------------------------------------------------------ listing

const QStringList &prospectGroupingCaptions()
{
    // The order follows ProspectGrouping, because prospectHeadingLines looks captions up by the
    // enum's value.
    static const QStringList captions{QStringLiteral("Local"),         QStringLiteral("Población"),
                                      QStringLiteral("Vto. contrato"), QStringLiteral("Última visita"),
                                      QStringLiteral("Próxima visita"), QStringLiteral("Comercial")};
    return captions;
}

QString prospectGroupingField(ProspectGrouping g)
{
    switch (g) {
    // These are the column aliases of prospectListingSql's SELECT. They serve as its first ORDER
    // BY key and as the report's group key, so they must match those aliases.
    case ProspectGrouping::Local: return QStringLiteral("local");
    case ProspectGrouping::Poblacion: return QStringLiteral("poblacion");
    case ProspectGrouping::VtoContrato: return QStringLiteral("FFINCONTRATO");
    case ProspectGrouping::UltimaVisita: return QStringLiteral("FULTVISITA");
    case ProspectGrouping::ProximaVisita: return QStringLiteral("FPROXVISITA");
    case ProspectGrouping::Comercial: return QStringLiteral("comercial");
    }
    return {};
}

namespace {

bool isDateGrouping(ProspectGrouping g)
{
    // These groupings print their group header formatted as a date.
    return g == ProspectGrouping::VtoContrato || g == ProspectGrouping::UltimaVisita || g == ProspectGrouping::ProximaVisita;
}

// " CAPTION - Desde" + sep + from and " Hasta" + sep + to, each only when given.
QString rangeHeading(const QString &caption, const QString &sep, const DateRange &r)
{
    QString out;
    // For example, caption "FECHA VISITA", separator ": " and both ends give " FECHA VISITA -
    // Desde: d1 Hasta: d2".
    if (r.from.isValid())
        out += QLatin1Char(' ') + caption + QStringLiteral(" - Desde") + sep + formatDate(r.from);
    if (r.to.isValid())
        out += QStringLiteral(" Hasta") + sep + formatDate(r.to);
    return out;
}

// "column >= ? AND column <= ?" for the ends given, with their values.
void addRange(QString &clause, QVariantList &values, const QString &column, const DateRange &r)
{
    if (r.from.isValid()) {
        // An end is joined with AND only when the clause already holds something, and each end
        // adds its value in the same order as its '?'.
        clause += (clause.isEmpty() ? QString() : QStringLiteral(" AND ")) + column + QStringLiteral(" >= ?");
        values << r.from;
    }
    if (r.to.isValid()) {
        clause += (clause.isEmpty() ? QString() : QStringLiteral(" AND ")) + column + QStringLiteral(" <= ?");
        values << r.to;
    }
}

void addRange(SqlCondition &where, const QString &column, const DateRange &r)
{
    QString clause;
    QVariantList values;
    addRange(clause, values, column, r);
    where.add(clause, values);
}

// The typed text found anywhere in the column, the letters a to z without regard to case
// (the database's UPPER leaves accented letters as they are, so they match as typed).
void addContaining(SqlCondition &where, const QString &column, const QString &typed)
{
    if (typed.isEmpty())
        return;
    QString upper = typed;
    // Only a to z are raised here. The typed text then goes between % signs, so "bar" becomes
    // %BAR% and matches "El Bar Central" anywhere in the column.
    for (QChar &c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    where.add(QStringLiteral("UPPER(%1) LIKE ?").arg(column) + likeEscape(), {QLatin1Char('%') + likeLiteral(upper) + QLatin1Char('%')});
}

} // namespace

QStringList prospectHeadingLines(const ProspectSelection &sel)
{
    // Always four lines, any of them possibly empty: the date ranges; salesperson and name; town
    // and province; the grouping.
    QStringList lines(4);
    // The separators differ: ": " after the visit caption and " : " after the other three.
    lines[0] = rangeHeading(QStringLiteral("FECHA VISITA"), QStringLiteral(": "), sel.visita)
               + rangeHeading(QStringLiteral("VTO.CONTRATO"), QStringLiteral(" : "), sel.vtoContrato)
               + rangeHeading(QStringLiteral("VTO.AUTORIZACIÓN"), QStringLiteral(" : "), sel.vtoAutorizacion)
               + rangeHeading(QStringLiteral("PRÓX.VISITA"), QStringLiteral(" : "), sel.proximaVisita);
    if (!sel.comercial.isEmpty())
        lines[1] += QStringLiteral(" COMERCIAL: ") + sel.comercial;
    if (!sel.local.isEmpty())
        lines[1] += QStringLiteral(" LOCAL: ") + sel.local;
    if (!sel.poblacion.isEmpty())
        lines[2] += QStringLiteral(" POBLACIÓN: ") + sel.poblacion;
    if (!sel.provincia.isEmpty())
        lines[2] += QStringLiteral(" PROVINCIA: ") + sel.provincia;
    // value() gives an empty caption for an index outside the list.
    lines[3] = QStringLiteral("Agrupado por ") + prospectGroupingCaptions().value(int(sel.grouping));
    return lines;
}

QString prospectSelectionProblem(const ProspectSelection &sel)
{
    // The first reversed range, checked in this order, gives the message. When none is reversed
    // the result is empty, so the selection may run.
    for (const DateRange *r : {&sel.visita, &sel.vtoContrato, &sel.vtoAutorizacion, &sel.proximaVisita})
        if (r->isReversed())
            return QStringLiteral("LA FECHA DESDE (%1) ES POSTERIOR A LA FECHA HASTA (%2)").arg(formatDate(r->from), formatDate(r->to));
    return {};
}

QString prospectListingSql(const ProspectSelection &sel, QVariantMap &binds)
{
    SqlCondition where;
    // A visit range keeps the prospects that have at least one visit in it. EXISTS is used rather
    // than a join, so each prospect still appears once.
    if (!sel.visita.isEmpty()) {
        QString clause;
        QVariantList values;
        addRange(clause, values, QStringLiteral("v.Fecha"), sel.visita);
        where.add(QStringLiteral("EXISTS (SELECT 1 FROM VisitasPotenciales v WHERE v.Cliente = p.Id AND ") + clause
                      + QStringLiteral(")"),
                  values);
    }
    addRange(where, QStringLiteral("p.FFinContrato"), sel.vtoContrato);
    addRange(where, QStringLiteral("p.VtoAutorizacion"), sel.vtoAutorizacion);
    addRange(where, QStringLiteral("p.FProxVisita"), sel.proximaVisita);
    if (!sel.comercial.isEmpty())
        where.add(QStringLiteral("p.Comercial = ?"), {sel.comercial});
    addContaining(where, QStringLiteral("p.Local"), sel.local);
    addContaining(where, QStringLiteral("p.Poblacion"), sel.poblacion);
    addContaining(where, QStringLiteral("p.Provincia"), sel.provincia);
    binds = where.binds();
    // `WHERE 1 = 1` lets each condition join with AND. FULTVISITA is the latest visit date, found
    // by a subquery, so it is null for a prospect with no visits. Ordering by the grouping column
    // first, then local, keeps each group's rows together.
    return QStringLiteral("SELECT p.EmpresaOperadora AS EMPRESAOPERADORA, p.Local AS local, p.FContrato AS FCONTRATO, "
                          "p.Poblacion AS poblacion, p.FFinContrato AS FFINCONTRATO, p.NMaq AS NMAQ, "
                          "p.FAutorizacion AS FAUTORIZACION, p.VtoAutorizacion AS VTOAUTORIZACION, p.Direccion AS direccion, "
                          "p.Provincia AS provincia, "
                          "(SELECT MAX(u.Fecha) FROM VisitasPotenciales u WHERE u.Cliente = p.Id) AS FULTVISITA, "
                          "p.FProxVisita AS FPROXVISITA, p.Comercial AS comercial "
                          "FROM ClientesPotenciales p WHERE 1 = 1")
           + (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.text()) + QStringLiteral(" ORDER BY ")
           + prospectGroupingField(sel.grouping) + QStringLiteral(", local");
}

// ------------------------------------------------------------------ layout

TFGC_LisLocales::TFGC_LisLocales(Session &s, const ProspectSelection &sel) : s_(s)
{
    using namespace report;
    QVariantMap binds;
    const QString sql = prospectListingSql(sel, binds);
    // The query and its row source are members, so they outlive the constructor; the layout is
    // given only a pointer to rows_.
    query_ = std::make_unique<SqlQuery>(s_.db(), sql);
    query_->bindAll(binds);
    rows_ = std::make_unique<QuerySource>(*query_);

    lay_.title = QStringLiteral("Listado Locales");
    lay_.setLandscape();
    lay_.setSource(rows_.get());
    const double w = lay_.printableWidth();
    Band &h = lay_.pageHeader;
    h.text(0, 0, w, 8, QStringLiteral("Clientes Potenciales "), bold(13), Align::Center);
    double y = 9;
    // Each heading line is 4.5 high below the 8-high title, and the band grows to fit: four lines
    // give 9 + 18 + 1 = 28.
    for (const QString &line : prospectHeadingLines(sel)) {
        h.text(0, y, w, 4.5, line, plain(9));
        y += 4.5;
    }
    h.height = y + 1;
    // Dirección takes the width left after the other eight columns (203 in all) and 8 more, that
    // is w - 211.
    lay_.setColumns({
        {QStringLiteral(" Operadora"), QStringLiteral("EMPRESAOPERADORA"), 38},
        {QStringLiteral(" Local "), QStringLiteral("local"), 48},
        {QStringLiteral("F. Contrato"), QStringLiteral("FCONTRATO"), 18, Align::Center, Format::Date},
        {QStringLiteral(" Población "), QStringLiteral("poblacion"), 32},
        {QStringLiteral("Vto. Contrato"), QStringLiteral("FFINCONTRATO"), 19, Align::Center, Format::Date},
        {QStringLiteral("Nº Máq."), QStringLiteral("NMAQ"), 11, Align::Right, Format::Integer},
        {QStringLiteral("F. Autoriz."), QStringLiteral("FAUTORIZACION"), 18, Align::Center, Format::Date},
        {QStringLiteral("Vto. Autoriz."), QStringLiteral("VTOAUTORIZACION"), 19, Align::Center, Format::Date},
        {QStringLiteral(" Dirección"), QStringLiteral("direccion"), w - 38 - 48 - 18 - 32 - 19 - 11 - 18 - 19 - 8},
    });
    const QString key = prospectGroupingField(sel.grouping);
    // The group key is the alias the query orders by first, so a new group header prints each time
    // that value changes.
    Group &g = lay_.addGroup(key);
    g.header.field(0, 1, w, 5, key, isDateGrouping(sel.grouping) ? Format::Date : Format::Text, Align::Left, bold(9));
    g.header.height = 6.5;

    Band &f = lay_.pageFooter;
    f.hline(0.5);
    f.system(0, 1.5, 50, 4, Sys::Date, QStringLiteral("Impreso el "), Align::Left, plain(7));
    f.text(w / 2 - 20, 1.5, 60, 4, QStringLiteral(" Ravelmon ") + s_.versionPrograma, bold(7));
    f.system(w - 35, 1.5, 35, 4, Sys::PageNumber, QStringLiteral(" Página "), Align::Right, plain(7));
    f.height = 6;
}

TFGC_LisLocales::~TFGC_LisLocales() = default;

bool TFGC_LisLocales::hasRows()
{
    // Moves the source to its first row; false means the query returned no rows, so there is
    // nothing to print.
    return rows_->first();
}

std::shared_ptr<report::Document> TFGC_LisLocales::render()
{
    report::RenderOptions opt;
    // The print time is taken from the session clock and handed to the renderer.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::service
