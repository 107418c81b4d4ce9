/*
 * Two listings of what went without collection. TFLisRecauda5 lists the clients that have no
 * collection under the period's condition, each with its last collection ever. TFLisRecauda5b
 * lists the machines with none, grouped by the machine's client, with the days since their last
 * collection and a summary of the counts. Each constructor runs one query whose NOT EXISTS
 * subquery over Recauda drops whatever was collected, fills the listing's source from it, and
 * calls page for the heading, column titles and footer. The period condition is joined to the
 * client's own filters in one statement, so its binds are renamed first.
 */
#include "not_collected.h"

#include "listing_layout.h"
#include "platform/database.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

using namespace report;
using namespace parts;

namespace {

const QString ReportTitle = QStringLiteral("Listado de Recaudaciones");
const QString NotCollectedHeading = QStringLiteral("Clientes sin Recaudaciones");
// Neither the warehouse nor the scrapyard is an establishment to collect.
const QString NotStores = QStringLiteral(" NOT IN ('99999', '99998')");

// A condition's text and binds with names of their own, to sit beside another's in one query.
struct Renamed {
    // The condition's text and its binds after renaming, kept together so that the text and the
    // bind keys still match.
    QString text;
    QVariantMap binds;
};
// Every ":cv" in the text and in each bind's key becomes the prefix: ":cv1" becomes ":pv1" when
// the prefix is ":pv". A condition using other bind names passes through unchanged. The key is
// copied first because replace changes the string it is called on.
Renamed renamed(const SqlCondition &c, const QString &prefix)
{
    Renamed r{c.text(), {}};
    r.text.replace(QStringLiteral(":cv"), prefix);
    const QVariantMap b = c.binds();
    for (auto it = b.begin(); it != b.end(); ++it)
        r.binds.insert(QString(it.key()).replace(QStringLiteral(":cv"), prefix), it.value());
    return r;
}

// A key already in `into` takes the value from `from`.
void merge(QVariantMap &into, const QVariantMap &from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        into.insert(it.key(), it.value());
}

// The titles start 1 mm under the heading, a rule is drawn 3.5 mm below them, and the header ends
// 1 mm under the rule.
void page(Layout &lay, Session &s, const DetailHeading &heading, const std::vector<Col> &cols)
{
    const double y = pageHeading(lay, currentCompanyName(s), NotCollectedHeading, notCollectedTitleLines(heading));
    headings(lay.pageHeader, y + 1, cols, Scheme{false});
    lay.pageHeader.hline(y + 4.5);
    lay.pageHeader.height = y + 5.5;
    lay.addStandardFooter(QStringLiteral("Ravelmon Máquinas"));
}

} // namespace

// Empty dates print as EmptyDateText. The third line names the collector, adding the zone when
// given, and a chosen client replaces that whole line.
QStringList notCollectedTitleLines(const DetailHeading &h)
{
    const auto date = [](const QString &d) { return isEmptyDateText(d) ? EmptyDateText : d; };
    QString third = QStringLiteral("RECAUDADOR : ") + h.recaudador;
    if (!h.zona.isEmpty())
        third += QStringLiteral("    ZONA : ") + h.zona;
    if (!h.local.isEmpty())
        third = QStringLiteral("LOCAL : ") + h.local;
    return {QStringLiteral("CONTROL : ") + h.empresa,
            QStringLiteral("PERIODO : DEL ") + date(h.desdeFecha) + QStringLiteral(" AL ") + date(h.hastaFecha), third};
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda5::TFLisRecauda5(Session &s, const SqlCondition &collected, const ClientChoice &choice, const DetailHeading &heading)
    : CollectionListing(s, ReportTitle)
{
    SqlCondition own;
    // COALESCE makes a client with no Marca count like one with an empty mark, alongside those
    // marked 'A' or a space.
    own.add(QStringLiteral("COALESCE(Cli.Marca, '') IN ('A', '', ' ')"));
    own.add(QStringLiteral("Cli.Codigo") + NotStores);
    addEqual(own, "Cli.Empresa", choice.empresa);
    addEqual(own, "Cli.Zona", choice.zona);
    addEqual(own, "Cli.Recaudador", choice.recaudador);
    // The period is renamed to ":pv" so its binds can sit in the same statement as those of `own`.
    const Renamed period = renamed(collected, QStringLiteral(":pv"));
    // A client with one collection under the filters is collected, whatever else it had.
    QString sql = QStringLiteral("SELECT Cli.Codigo, Cli.Local, Cli.Recaudador, U.Ultima FROM Clientes AS Cli "
                                 "LEFT JOIN (SELECT CodLocal, MAX(Fecha) AS Ultima FROM Recauda GROUP BY CodLocal) AS U "
                                 "ON U.CodLocal = Cli.Codigo WHERE ")
                  + own.text()
                  + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM Recauda AS Rec WHERE Rec.CodLocal = Cli.Codigo AND Rec.CodLocal")
                  + NotStores + (period.text.isEmpty() ? QString() : QStringLiteral(" AND ") + period.text)
                  + QStringLiteral(") ORDER BY Cli.Codigo");
    QVariantMap binds = own.binds();
    merge(binds, period.binds);
    SqlQuery q(s.db(), sql);
    q.bindAll(binds).exec(QStringLiteral("Clientes no recaudados"));
    while (q.next())
        source_.add({{QStringLiteral("Codigo"), q.value(0)},
                     {QStringLiteral("Local"), q.value(1)},
                     {QStringLiteral("Recaudador"), q.value(2)},
                     {QStringLiteral("Ultima"), q.value(3)}});
    lay_.setSource(&source_);

    // Built once and shared by every instance. Only the titles and their positions are used here;
    // the detail band places the fields itself.
    static const std::vector<Col> cols = {
        {" Cliente", "Codigo", 0, 100, Align::Left, Format::Text},
        {"Última Recaudación", "Ultima", 110, 30, Align::Left, Format::Date},
        {"Recaudador", "Recaudador", 145, 40, Align::Left, Format::Text},
    };
    page(lay_, s, heading, cols);
    Band &d = lay_.detail;
    d.field(0, 0, 12, 4, QStringLiteral("Codigo"), Format::Text, Align::Left, plain(8));
    d.field(13, 0, 90, 4, QStringLiteral("Local"), Format::Text, Align::Left, plain(8));
    d.field(110, 0, 30, 4, QStringLiteral("Ultima"), Format::Date, Align::Left, plain(8));
    d.field(145, 0, 40, 4, QStringLiteral("Recaudador"), Format::Text, Align::Left, plain(8));
    d.height = 4.5;
}

// ---------------------------------------------------------------------------------------------

TFLisRecauda5b::TFLisRecauda5b(Session &s, const ListingFilterInput &in, const SqlCondition &collected,
                               const DetailHeading &heading)
    : CollectionListing(s, ReportTitle)
{
    // The filters that name a column of the client restrict the machine's client; the others
    // (family, accesses, gross) have nothing to compare with there.
    SqlCondition own;
    // Machines are placed by the location in the machine file, so the client shown is where the
    // machine is now.
    own.add(QStringLiteral("Maq.Local") + NotStores);
    addEqual(own, "Cli.Zona", in.zona);
    addEqual(own, "Cli.Recaudador", in.recaudador);
    addEqual(own, "Cli.Comercial", in.comercial);
    // A single company is matched exactly; without one, the machine's client must belong to any of
    // the companies chosen.
    if (!in.empresa.isEmpty())
        addEqual(own, "Cli.Empresa", in.empresa);
    else
        own.add(anyOf(QStringLiteral("Cli.Empresa"), in.variasEmpresas));

    // The period applies only when both its ends are given: with one alone only machines never
    // collected are left.
    const auto desde = parseDate(in.desdeFecha), hasta = parseDate(in.hastaFecha);
    // Both ends must parse to valid dates for the period to apply; otherwise the subquery looks at
    // every collection.
    const bool period = desde && hasta && desde->isValid() && hasta->isValid();
    QString sub = QStringLiteral("SELECT 1 FROM Recauda AS Reca WHERE Reca.Maquina = Maq.Codigo AND Reca.CodLocal") + NotStores;
    QVariantMap binds = own.binds();
    if (period) {
        sub += QStringLiteral(" AND Reca.Fecha >= :desde AND Reca.Fecha <= :hasta");
        binds.insert(QStringLiteral(":desde"), *desde);
        binds.insert(QStringLiteral(":hasta"), *hasta);
    }
    // Machines of no known client still list, with an empty name, because of the LEFT JOIN.
    // Ordering by location and code keeps each client's machines together for the group.
    const QString sql = QStringLiteral("SELECT Maq.Local AS codcli, Cli.Local AS nomcli, Maq.Codigo AS codmaq, Maq.Modelo AS modelo, "
                                       "Cli.Recaudador AS recaudador, U.Ultima AS ultima FROM MAQUINAS AS Maq "
                                       "LEFT JOIN Clientes AS Cli ON Maq.Local = Cli.Codigo "
                                       "LEFT JOIN (SELECT Maquina, MAX(Fecha) AS Ultima FROM Recauda GROUP BY Maquina) AS U "
                                       "ON U.Maquina = Maq.Codigo WHERE ")
                        + own.text() + QStringLiteral(" AND NOT EXISTS (") + sub + QStringLiteral(") ORDER BY Maq.Local, Maq.Codigo");
    SqlQuery q(s.db(), sql);
    q.bindAll(binds).exec(QStringLiteral("Máquinas no recaudadas"));
    // Without a valid end date no row gets a day count.
    const QDate end = hasta && hasta->isValid() ? *hasta : QDate();
    while (q.next()) {
        QVariantMap r{{QStringLiteral("codcli"), q.value(0)}, {QStringLiteral("nomcli"), q.value(1)},
                      {QStringLiteral("codmaq"), q.value(2)}, {QStringLiteral("modelo"), q.value(3)},
                      {QStringLiteral("recaudador"), q.value(4)}};
        // Only rows with a machine code count as not collected.
        if (!q.value(2).toString().isEmpty())
            ++notCollected_;
        const QVariant lv = q.value(5);
        // The last date may come back as a date or as text. From text only its first 10 characters
        // are parsed as an ISO date, so a time after the date is ignored.
        const QDate last = lv.typeId() == QMetaType::QDate ? lv.toDate() : dateFromIso(lv.toString().left(10));
        if (last.isValid()) {
            r.insert(QStringLiteral("ultima"), last);
            // Whole days, without sign, to the period's end.
            if (end.isValid())
                r.insert(QStringLiteral("dias"), qAbs(last.daysTo(end)));
        }
        source_.add(std::move(r));
    }
    lay_.setSource(&source_);

    // The machines collected under the same filters, for the summary.
    SqlQuery c(s.db(), QStringLiteral("SELECT COUNT(DISTINCT Rec.Maquina) FROM Recauda AS Rec WHERE Rec.CodLocal") + NotStores
                           + (collected.isEmpty() ? QString() : QStringLiteral(" AND ") + collected.text()));
    // This count uses the period's condition alone, not the client filters of `own`, and skips the
    // same excluded locations as above.
    c.bindAll(collected.binds()).exec(QStringLiteral("Máquinas recaudadas"));
    // With no result row the count is 0.
    collected_ = c.next() ? c.value(0).toInt() : 0;

    static const std::vector<Col> cols = {
        {" Cliente / Maquina", "codmaq", 0, 100, Align::Left, Format::Text},
        {"Última Recaudación", "ultima", 105, 30, Align::Left, Format::Date},
        {"Días", "dias", 137, 12, Align::Right, Format::Integer},
        {"Recaudador", "recaudador", 155, 35, Align::Left, Format::Text},
    };
    page(lay_, s, heading, cols);
    // The group relies on the query's ORDER BY Maq.Local, which keeps each client's machines
    // together.
    Group &g = lay_.addGroup(QStringLiteral("codcli"));
    g.header.field(0, 0.5, 12, 4, QStringLiteral("codcli"), Format::Text, Align::Left, bold(8));
    g.header.field(13, 0.5, 90, 4, QStringLiteral("nomcli"), Format::Text, Align::Left, bold(8));
    g.header.field(155, 0.5, 35, 4, QStringLiteral("recaudador"), Format::Text, Align::Left, bold(8));
    g.header.height = 5;
    Band &d = lay_.detail;
    d.field(10, 0, 10, 4, QStringLiteral("codmaq"), Format::Text, Align::Left, plain(8));
    d.field(22, 0, 80, 4, QStringLiteral("modelo"), Format::Text, Align::Left, plain(8));
    d.field(105, 0, 30, 4, QStringLiteral("ultima"), Format::Date, Align::Left, plain(8));
    d.field(137, 0, 12, 4, QStringLiteral("dias"), Format::Integer, Align::Right, plain(8));
    d.height = 4.5;
    Band &sum = lay_.summary;
    sum.hline(0.5);
    // The counts are copied into the texts now, so the summary shows the numbers found while
    // building the listing, and the total is their sum.
    const int n = notCollected_, m = collected_;
    sum.text(0, 1.5, 60, 4, QStringLiteral("NO RECAUDADAS: ") + QString::number(n), bold(8));
    sum.text(65, 1.5, 60, 4, QStringLiteral("RECAUDADAS: ") + QString::number(m), bold(8));
    sum.text(130, 1.5, 60, 4, QStringLiteral("TOTAL MAQUINAS: ") + QString::number(n + m), bold(8));
    sum.height = 6;
}

} // namespace ravelmon::collection_reports
