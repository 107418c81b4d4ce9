/*
 * Builds the two printed "Control de Hopper" listings of the hopper ledger. Each constructor reads
 * all its rows at once into an in-memory source and fills each client's name through a lookup that
 * is cached for that listing. It then points a layout at that source and gives it the shared
 * columns, a page header rebuilt before each print, and the standard footer. The one-machine
 * listing runs its own query on Hopper. The many-machine listing reads a query it is handed and
 * adds a group header of machine and model. Both print each row's stored Saldo as "Arrastre".
 */
#include "hopper_listings.h"

#include <QHash>
#include <QSqlRecord>

#include "hopper_ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/session.h"

namespace ravelmon::machines {

using namespace report;

namespace {

// The text of a blank dd/mm/yyyy date. The period line shows it in place of an empty or
// whitespace-only date.
const QString EmptyDate = QStringLiteral("  /  /    ");

// Looks a code up once per listing.
class Lookup {
public:
    Lookup(Database &db, const QString &sql) : db_(db), sql_(sql) {}
    // Only the first call for a code queries the database; every repeat, as when many ledger rows
    // share a client, is answered from cache_.
    QString operator()(const QString &code)
    {
        auto it = cache_.find(code);
        if (it != cache_.end())
            return *it;
        const QString v = scalar(db_, sql_, {{QStringLiteral(":c"), code}}).toString();
        cache_.insert(code, v);
        return v;
    }

private:
    // Held by reference, so a Lookup must not outlive the session's database.
    Database &db_;
    QString sql_;
    QHash<QString, QString> cache_;
};

// In Clientes the Local column holds the establishment's name, while the ledger's Local holds the
// client code looked up here.
Lookup clientNames(Session &s) { return Lookup(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c")); }

// "Fecha", "Concepto", "Operador", "Local" (code and name), "Importe", "Arrastre".
void hopperColumns(Layout &lay)
{
    // The name column has no heading of its own, so the code and the name both sit under "Local".
    lay.setColumns({
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 18, Align::Left, Format::Date},
        {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 42},
        {QStringLiteral("Operador"), QStringLiteral("Usuario"), 25},
        {QStringLiteral("Local"), QStringLiteral("Local"), 11},
        {QString(), QStringLiteral("NombreLocal"), 45},
        {QStringLiteral("Importe"), QStringLiteral("Importe"), 20, Align::Right, Format::Money},
        {QStringLiteral("Arrastre"), QStringLiteral("Arrastre"), 20, Align::Right, Format::Money},
    });
}

Font boldItalic(double pt)
{
    Font f = bold(pt);
    f.italic = true;
    return f;
}

// Stacks the header from the top: the company on the left 60% of the width, the centred title, one
// 4.5-high line per entry from y 15, then the subtitle. With three lines, y ends at 28.5, the
// subtitle is placed at 29, and the band height is 35.
void hopperHeader(Layout &lay, const QString &company, const QStringList &lines)
{
    const double w = lay.printableWidth();
    Band &h = lay.pageHeader;
    h.text(0, 0, w * 0.6, 6, company, bold(11));
    h.text(0, 7, w, 7, QStringLiteral("Control de Hopper"), boldItalic(13), Align::Center);
    double y = 15;
    for (const QString &l : lines) {
        h.text(0, y, w, 4.5, l, plain(9));
        y += 4.5;
    }
    h.text(0, y + 0.5, w, 5, QStringLiteral("Movimientos teóricos en hopper"), boldItalic(10), Align::Center);
    h.height = y + 6.5;
}

// The printing time comes from the session clock, not the system clock.
RenderOptions printedNow(Session &s)
{
    RenderOptions opt;
    opt.printedAt = s.clock().now();
    return opt;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFLisHopper::TFLisHopper(Session &s, const QString &maquina, const QString &modelo)
    : s_(s), lay_(QStringLiteral("Control de Hopper"))
{
    // Created once per listing, so its cache covers every row read below.
    Lookup name = clientNames(s);
    // Maquina is fixed by the WHERE clause, so the rows come out in the ledger's own order.
    SqlQuery q(s.db(), QStringLiteral("SELECT Fecha, Concepto, Usuario, Local, Importe, Saldo FROM Hopper "
                                      "WHERE Maquina = :m ORDER BY Maquina, ")
                                      + hopper::ledgerOrder());
    q.bind(QStringLiteral(":m"), maquina).exec();
    // The q.value indexes follow the SELECT's column order.
    while (q.next()) {
        const QString local = q.value(3).toString();
        source_.add({{QStringLiteral("Fecha"), q.value(0)},
                     {QStringLiteral("Concepto"), q.value(1)},
                     {QStringLiteral("Usuario"), q.value(2)},
                     {QStringLiteral("Local"), local},
                     {QStringLiteral("NombreLocal"), name(local)},
                     {QStringLiteral("Importe"), QVariant::fromValue(Money::fromDb(q.value(4)))},
                     {QStringLiteral("Arrastre"), QVariant::fromValue(Money::fromDb(q.value(5)))}});
    }
    // source_ is declared before lay_, so the source outlives the layout that points at it.
    lay_.setSource(&source_);
    // The header band is cleared before each print, so rendering twice does not stack the header
    // texts. maquina and modelo are captured by copy.
    lay_.beforePrint = [this, maquina, modelo](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        hopperHeader(l, currentCompanyName(s_), {QStringLiteral("MÁQUINA : ") + maquina + QStringLiteral("  ") + modelo});
    };
    hopperColumns(lay_);
    lay_.addStandardFooter();
}

// The row count decides whether anything is rendered, and the options carry the session clock's
// time.
std::shared_ptr<Document> TFLisHopper::render() { return renderIfAny(lay_, hasRows(), printedNow(s_)); }

// ---------------------------------------------------------------------------------------------

QStringList hopperTitleLines(const HopperListingFilter &f)
{
    // A blank or whitespace-only date prints as the empty date mask.
    const auto date = [](const QString &d) { return d.trimmed().isEmpty() || d == EmptyDate ? EmptyDate : d; };
    QString third;
    // A client replaces the collector and zone. Without a client, the zone is appended after three
    // spaces even when no collector was given.
    if (!f.local.isEmpty()) {
        third = QStringLiteral("LOCAL : ") + f.local;
    } else {
        if (!f.recaudador.isEmpty())
            third = QStringLiteral("RECAUDADOR : ") + f.recaudador;
        if (!f.zona.isEmpty())
            third += QStringLiteral("   ZONA : ") + f.zona;
    }
    // An empty company still yields an empty first line, so the list always has three entries and
    // the header height always counts three lines.
    return {f.empresa.isEmpty() ? QString() : QStringLiteral("CONTROL : ") + f.empresa,
            QStringLiteral("PERIODO : DEL ") + date(f.desdeFecha) + QStringLiteral(" AL ") + date(f.hastaFecha), third};
}

TFLisHopper2::TFLisHopper2(Session &s, SqlQuery &query, const HopperListingFilter &filter)
    : s_(s), lay_(QStringLiteral("Control de Hopper"))
{
    // A query that has not run yet is executed here with a label for its error report.
    if (!query.qt().isActive())
        query.exec(QStringLiteral("Listado de control de hopper"));
    Lookup name = clientNames(s);
    // The machine's model comes from MAQUINAS, looked up once per machine code.
    Lookup model(s.db(), QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"));
    // The joined tables repeat column names (Local is a code in the ledger and a name in the
    // clients): the ledger's come first, so its values are read by their first position.
    const QSqlRecord rec = query.record();
    const auto col = [&rec](const char *name) { return rec.indexOf(QLatin1String(name)); };
    const int cFecha = col("Fecha"), cConcepto = col("Concepto"), cUsuario = col("Usuario"), cLocal = col("Local"),
              cImporte = col("Importe"), cMaquina = col("Maquina"), cSaldo = col("Saldo");
    // Every row is read now, so the caller's query is left at its end.
    while (query.next()) {
        const QString maquina = query.value(cMaquina).toString();
        const Money importe = Money::fromDb(query.value(cImporte));
        // The machine's balance after the row, by the ledger's rule, as its writers stored it: a
        // sum of the listed amounts would add the checks, and leave out the rows outside the
        // chosen period.
        const Money arrastre = Money::fromDb(query.value(cSaldo));
        // The machine code and model are stored as extra keys: the group header prints them and
        // the group breaks on Maquina.
        const QString local = query.value(cLocal).toString();
        source_.add({{QStringLiteral("Fecha"), query.value(cFecha)},
                     {QStringLiteral("Concepto"), query.value(cConcepto)},
                     {QStringLiteral("Usuario"), query.value(cUsuario)},
                     {QStringLiteral("Local"), local},
                     {QStringLiteral("NombreLocal"), name(local)},
                     {QStringLiteral("Importe"), QVariant::fromValue(importe)},
                     {QStringLiteral("Arrastre"), QVariant::fromValue(arrastre)},
                     {QStringLiteral("Maquina"), maquina},
                     {QStringLiteral("Modelo"), model(maquina)}});
    }
    lay_.setSource(&source_);
    // The title lines are computed once and copied into the closure, so the filter need not
    // outlive the constructor.
    const QStringList lines = hopperTitleLines(filter);
    lay_.beforePrint = [this, lines](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        hopperHeader(l, currentCompanyName(s_), lines);
    };
    hopperColumns(lay_);
    // A new group header prints each time Maquina changes in row order, so the query's ordering
    // decides how machines are grouped.
    Group &g = lay_.addGroup(QStringLiteral("Maquina"));
    g.header.field(0, 0.5, 20, 4.5, QStringLiteral("Maquina"), Format::Text, Align::Left, bold(9));
    g.header.field(22, 0.5, 80, 4.5, QStringLiteral("Modelo"), Format::Text, Align::Left, bold(9));
    g.header.height = 5.5;
    lay_.addStandardFooter();
}

std::shared_ptr<Document> TFLisHopper2::render() { return renderIfAny(lay_, hasRows(), printedNow(s_)); }

} // namespace ravelmon::machines
