/*
 * Builds the printable telemetry listings: board activity, events per machine, current collection
 * state and the three hopper listings. Row data is prepared first. PreparaQueryKeepAlive does this
 * with one local query and one remote read, and collectionStateRows uses the dispatch's lists, one
 * local query and, optionally, one server read. Each TelemetryListing subclass then copies its
 * rows into source_ as field maps and lays out lay_, whose band field names must equal those map
 * keys. Headers go in as a beforePrint hook through listingHeader, so the company name and filter
 * lines are filled at print time, and render stamps the time from the session's clock.
 */
#include "telemetry_reports.h"

#include <QHash>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/number_text.h"
#include "platform/session.h"
#include "counter_increments.h"
#include "remote_telemetry.h"
#include "telemetry_connection.h"

namespace ravelmon::telemetry {

using namespace report;

namespace {

// Millimetres between a right-aligned column and a left-aligned one after it.
constexpr double kStateColumnGap = 2.0;

// Company name, title and the dispatch's heading lines that hold something, filled when the
// report prints.
void telemetryHeader(Session &s, Layout &lay, const QString &heading, const ListingHeadings &h)
{
    // Every heading line is passed, empty ones included; listingHeader drops the blanks.
    listingHeader(s, lay, heading, QStringList(h.tit.begin(), h.tit.end()));
}

// The footer label is followed by the session's program version, so every telemetry listing except
// the cash count shows it.
void telemetryFooter(Session &s, Layout &lay)
{
    lay.addStandardFooter(QStringLiteral("RAVELMON Máquinas ") + s.versionPrograma);
}

} // namespace

void listingHeader(Session &s, Layout &lay, const QString &heading, const QStringList &lines)
{
    QStringList filters;
    for (const QString &t : lines)
        if (!t.isEmpty())
            filters << t;
    // The hook takes the session by reference and the heading and filters by copy, so the session
    // must outlive every print of this layout.
    lay.beforePrint = [&s, heading, filters](Layout &l) {
        // The band is reset before each fill, so each print starts from an empty header and takes
        // the page's printable width as it is at that moment.
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s), heading, filters);
    };
}

std::shared_ptr<Document> TelemetryListing::render()
{
    RenderOptions opt;
    // The printed-at stamp is read from the session clock when render runs, not when the listing
    // is built.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

std::vector<KeepRow> PreparaQueryKeepAlive(Session &s, const ServerAccess &remote, const QString &cliente, const QString &maquina)
{
    // The FROM and WHERE part and its binds come from the client and machine filters; the select
    // list adds only the columns a KeepRow needs.
    const BoardMachinesFrom from = boardMachinesFrom(cliente, maquina);
    SqlQuery q(s.db(), QStringLiteral("SELECT Maq.Codigo, Maq.IMEI, Maq.Local, Maq.Modelo, Cli.Local AS NLocal") + from.sql
                           + QStringLiteral(" ORDER BY NLocal, Maq.Codigo"));
    q.bindAll(from.binds).exec(QStringLiteral("Máquinas con placa de telemetría"));
    std::vector<KeepRow> rows;
    QStringList codes;
    while (q.next()) {
        // Each row starts as APAGADA with no last connection, kind or coverage, and only a board
        // row found on the server below changes that. The IMEI is trimmed of surrounding blanks.
        KeepRow r{q.value(0).toString(), q.value(1).toString().trimmed(), q.value(2).toString(), q.value(3).toString(),
                  q.value(4).toString(), {}, QStringLiteral("APAGADA"), {}, {}};
        codes << r.codigo;
        rows.push_back(std::move(r));
    }
    // With no machines there are no codes for the remote list, so the server is not asked at all.
    if (rows.empty())
        return rows;

    // Every board's state and the server clock in one statement.
    struct Board {
        QDateTime last;
        QString tipo, cobertura;
        QDateTime clock;
    };
    // Boards by the machine that holds them, as every telemetry view finds them: an IMEI the
    // server writes with zeros in front is still the machine's.
    const auto key = [](const QString &code) { return code.trimmed().toUpper(); };
    // The lambda copies the codes and the key function and runs against the remote database. If
    // two rows normalise to the same key, the one read last wins.
    const QHash<QString, Board> boards = remote.read([codes, key](Database &db) {
        QHash<QString, Board> out;
        const SqlCondition c = anyOf(QStringLiteral("CODMAQ"), codes, QStringLiteral("maq"));
        SqlQuery r(db, QStringLiteral("SELECT CODMAQ, FECHAULTCONEXION, HORAULTCONEXION, TipoUltConexion, COBERTURA, CURDATE(), CURTIME(), Restar "
                                      "FROM GPRS_ULTLECTURA WHERE ")
                           + c.text);
        r.bindAll(c.binds).exec(QStringLiteral("Estado de actividad de las placas"));
        while (r.next()) {
            Board b;
            const QDate d = r.value(1).toDate();
            const QTime t = r.value(2).toTime();
            // A null or invalid date or time leaves last invalid, which later keeps the machine
            // APAGADA with an empty date.
            if (d.isValid() && t.isValid())
                b.last = QDateTime(d, t);
            // The kind is cut to one character and the coverage to two before they are stored.
            b.tipo = r.value(3).toString().left(1);
            b.cobertura = r.value(4).toString().left(2);
            // The reference clock is the server's CURDATE and CURTIME less Restar minutes: a
            // server time of 12:00 with Restar 5 gives 11:55.
            b.clock = QDateTime(r.value(5).toDate(), r.value(6).toTime()).addSecs(-60 * r.value(7).toLongLong());
            out.insert(key(r.value(0).toString()), b);
        }
        return out;
    });
    // A machine with no board row keeps its defaults. A row without a valid last connection still
    // supplies the kind and coverage.
    for (KeepRow &k : rows) {
        const auto b = boards.constFind(key(k.codigo));
        if (b == boards.constEnd())
            continue;
        k.tipo = b->tipo;
        k.cobertura = b->cobertura;
        if (!b->last.isValid())
            continue;
        k.fechaUltConexion = b->last.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        // The machine is off when the reference clock less 9 minutes is strictly later than the
        // last connection. With reference 11:55, a last connection of 11:45 gives 11:46 > 11:45,
        // so APAGADA; a last connection of 11:46 gives ENCENDIDA.
        k.estado = b->clock.addSecs(-9 * 60) > b->last ? QStringLiteral("APAGADA") : QStringLiteral("ENCENDIDA");
    }
    return rows;
}

TFLisKeep::TFLisKeep(Session &s, const std::vector<KeepRow> &rows, const ListingHeadings &headings) : TelemetryListing(s)
{
    // The map keys here are the field names that setColumns below refers to; the machine column
    // shows the code and model separated by two spaces.
    for (const KeepRow &r : rows)
        source_.add({{QStringLiteral("Maquina"), r.codigo + QStringLiteral("  ") + r.modelo},
                     {QStringLiteral("Estado"), r.estado},
                     {QStringLiteral("FechaUltConexion"), r.fechaUltConexion},
                     {QStringLiteral("NLocal"), r.nLocal},
                     {QStringLiteral("Tipo"), r.tipo},
                     {QStringLiteral("Cobertura"), r.cobertura}});
    lay_.title = QStringLiteral("Listado de Actividad");
    lay_.setSource(&source_);
    telemetryHeader(s, lay_, QStringLiteral("Estado de Actividad"), headings);
    // The column widths add up to 185, and Tipo and Cob. are centred.
    lay_.setColumns({
        {QStringLiteral("Máquina"), QStringLiteral("Maquina"), 45, Align::Left, Format::Text},
        {QStringLiteral("Estado"), QStringLiteral("Estado"), 22, Align::Left, Format::Text},
        {QStringLiteral("Última Conexión"), QStringLiteral("FechaUltConexion"), 34, Align::Left, Format::Text},
        {QStringLiteral("Local"), QStringLiteral("NLocal"), 64, Align::Left, Format::Text},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 10, Align::Center, Format::Text},
        {QStringLiteral("Cob."), QStringLiteral("Cobertura"), 10, Align::Center, Format::Text},
    });
    telemetryFooter(s, lay_);
}


TFLisRemotoEventos::TFLisRemotoEventos(Session &s, const ListingData &data, const ListingHeadings &headings) : TelemetryListing(s)
{
    // The date becomes a QDate so the Date-format field formats it. The time is turned into
    // HH:mm:ss text first, so the Hora field prints it as text.
    for (const QVariantMap &e : data.eventos)
        source_.add({{QStringLiteral("CodMaq"), e.value(QStringLiteral("CodMaq"))},
                     {QStringLiteral("IMEI"), e.value(QStringLiteral("IMEI"))},
                     {QStringLiteral("Fecha"), e.value(QStringLiteral("Fecha")).toDate()},
                     {QStringLiteral("Hora"), e.value(QStringLiteral("Hora")).toTime().toString(QStringLiteral("HH:mm:ss"))},
                     {QStringLiteral("Evento"), e.value(QStringLiteral("Evento"))}});
    lay_.title = QStringLiteral("Listado de eventos");
    lay_.setSource(&source_);
    telemetryHeader(s, lay_, QStringLiteral("Eventos"), headings);
    // The group header puts the machine code and IMEI in bold 9 on its first line and the column
    // titles on its second, with a rule at 12 under them.
    Group &g = lay_.addGroup(QStringLiteral("CodMaq"));
    g.header.text(0, 1, 18, 5, QStringLiteral("Máquina"), bold(9))
        .field(18, 1, 20, 5, QStringLiteral("CodMaq"), Format::Text, Align::Left, bold(9))
        .text(45, 1, 12, 5, QStringLiteral("Imei"), bold(9))
        .field(57, 1, 60, 5, QStringLiteral("IMEI"), Format::Text, Align::Left, bold(9))
        .text(0, 7, 25, 5, QStringLiteral("Fecha"), bold())
        .text(27, 7, 20, 5, QStringLiteral("Hora"), bold())
        .text(50, 7, 120, 5, QStringLiteral("  Evento"), bold())
        .hline(12);
    // A height of 13 leaves room under the rule at 12 before the first detail row.
    g.header.height = 13;
    lay_.detail.field(0, 0, 25, 4.5, QStringLiteral("Fecha"), Format::Date)
        .field(27, 0, 20, 4.5, QStringLiteral("Hora"), Format::Text)
        .field(50, 0, 140, 4.5, QStringLiteral("Evento"), Format::Text);
    // The detail height equals the 4.5 height of its fields, so event rows print with no spacing
    // between them.
    lay_.detail.height = 4.5;
    telemetryFooter(s, lay_);
}


// ------------------------------------------------------------------ collection state

std::vector<CollectionStateRow> collectionStateRows(Session &s, const ListingData &data, TelemetryConnection *server)
{
    // The latest reading for each machine code; if the list holds two readings for one code, the
    // later one wins.
    QHash<QString, QVariantMap> readings;
    for (const QVariantMap &l : data.lecturas)
        readings.insert(l.value(QStringLiteral("CODMAQ")).toString(), l);
    QStringList codes;
    for (const QVariantMap &m : data.maquinas)
        codes << m.value(QStringLiteral("Codigo")).toString();

    // Each machine's collection whose entry counter is the one kept on the machine, the latest
    // when several match.
    QHash<QString, QVariantList> collections;
    // Skipped when there are no machines, so no empty code list is sent.
    if (!codes.isEmpty()) {
        const SqlCondition c = anyOf(QStringLiteral("m.Codigo"), codes, QStringLiteral("m"));
        SqlQuery q(s.db(), QStringLiteral("SELECT r.Maquina, r.Fecha, r.Hora, r.Entrada, r.Salida, r.EurBruto, r.Premios FROM Recauda r "
                                          "JOIN MAQUINAS m ON m.Codigo = r.Maquina AND r.Entrada = m.Entrada1 WHERE %1 ORDER BY r.Fecha, r.Hora")
                               .arg(c.text));
        q.bindAll(c.binds).exec(QStringLiteral("Últimas recaudaciones de las máquinas"));
        // The rows come oldest first, so each insert overwrites the previous one and the last kept
        // is the latest. The join admits only collections whose Entrada equals the machine's
        // Entrada1. Indices 0 to 5 of the stored list are Fecha, Hora, Entrada, Salida, EurBruto
        // and Premios.
        while (q.next())
            collections.insert(q.value(0).toString(), {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6)});
    }
    // Two decimals with grouping, used for the percentage and for the collection's prizes.
    auto two = [](double v) { return groupedNumber(v, 2); };
    // The machine's counters at the collection (those kept on it) to the board's latest.
    const auto countersOf = [](const QVariantMap &m, const QVariantMap &l) {
        // The machine's counters are stored as decimals and rounded to whole counts; the board's
        // are read as whole numbers.
        const GeneralCounters from{qRound64(m.value(QStringLiteral("Entrada1")).toDouble()), qRound64(m.value(QStringLiteral("Salida1")).toDouble())};
        const GeneralCounters to{l.value(QStringLiteral("CONTENTRADA")).toLongLong(), l.value(QStringLiteral("CONTSALIDA")).toLongLong()};
        return std::pair{from, to};
    };

    // What each board advanced since the collection, a reset between counted as every view
    // counts it (counter_increments.h): all of them in one read on the server.
    QHash<QString, GeneralCounters> advances;
    if (server) {
        struct Since {
            QString code;
            ReadingSpan span;
            GeneralCounters from, to;
        };
        std::vector<Since> since;
        // Only machines with a reading get an entry. One with no matching collection still does,
        // with the span that sinceCollection gives for a null date and time.
        for (const QVariantMap &m : data.maquinas) {
            const QString code = m.value(QStringLiteral("Codigo")).toString();
            const auto l = readings.constFind(code);
            if (l == readings.constEnd())
                continue;
            const auto c = collections.constFind(code);
            const auto [from, to] = countersOf(m, *l);
            const ReadingSpan span = c != collections.constEnd() ? sinceCollection(c->at(0).toDate(), c->at(1).toTime())
                                                                  : sinceCollection({}, {});
            since.push_back({code, span, from, to});
        }
        if (!since.empty())
            advances = server->read([since](Database &db) {
                QHash<QString, GeneralCounters> out;
                for (const Since &b : since)
                    out.insert(b.code, countedBetween(db, b.code, b.span, b.from, b.to));
                return out;
            });
    }

    std::vector<CollectionStateRow> rows;
    for (const QVariantMap &m : data.maquinas) {
        CollectionStateRow r;
        const QString code = m.value(QStringLiteral("Codigo")).toString();
        r.local = m.value(QStringLiteral("Local")).toString();
        r.nLocal = m.value(QStringLiteral("NombreCliente")).toString();
        r.maquina = code + QStringLiteral("  ") + m.value(QStringLiteral("Modelo")).toString();
        const auto l = readings.constFind(code);
        const auto c = collections.constFind(code);
        // A machine with no reading keeps all its reading texts empty and their values null.
        if (l != readings.constEnd()) {
            const qlonglong ent = l->value(QStringLiteral("CONTENTRADA")).toLongLong();
            const qlonglong sal = l->value(QStringLiteral("CONTSALIDA")).toLongLong();
            r.fechaValue = l->value(QStringLiteral("FECHA")).toDate();
            r.horaValue = l->value(QStringLiteral("HORA")).toTime();
            r.entradaValue = ent;
            r.salidaValue = sal;
            r.fecha = formatDate(r.fechaValue.toDate());
            r.hora = formatTime(r.horaValue.toTime());
            r.entrada = QString::number(ent);
            r.salida = QString::number(sal);
            const Money paso = Money::fromDb(m.value(QStringLiteral("Paso")));
            const Money libN3 = Money::fromDb(m.value(QStringLiteral("LibN3")));
            // What the counters advanced since the collection; the two alone without a server.
            const auto [from, to] = countersOf(m, *l);
            // This falls back to counterIncrement of the two counter pairs when no server was
            // given or when the board got no entry in the read.
            const GeneralCounters advance = advances.value(code, counterIncrement(from, to));
            // Entries and exits each at their own step: money in minus money out since the collection.
            r.brutoValue = (Money::fromInt(advance.entrada) * paso - Money::fromInt(advance.salida) * libN3).roundedHalfEven(2);
            r.bruto = r.brutoValue.toString();
            // Zero entries would divide by zero, so the percentage is 0 in that case; 40 exits
            // over 100 entries gives 40.
            r.porcValue = advance.entrada == 0 ? 0.0 : double(advance.salida) / double(advance.entrada) * 100;
            r.porc = two(r.porcValue.toDouble());
        }
        if (c != collections.constEnd()) {
            r.rFechaValue = c->at(0).toDate();
            r.rHoraValue = c->at(1).toTime();
            r.rEntradaValue = c->at(2).toDouble();
            r.rSalidaValue = c->at(3).toDouble();
            r.rPremiosValue = c->at(5).toDouble();
            r.rFecha = formatDate(r.rFechaValue.toDate());
            r.rHora = formatTime(r.rHoraValue.toTime());
            // The collection's counters print through counterText, while the reading's counters
            // above print as plain whole numbers.
            r.rEntrada = counterText(r.rEntradaValue.toDouble());
            r.rSalida = counterText(r.rSalidaValue.toDouble());
            r.eurBrutoValue = Money::fromDb(c->at(4));
            r.rBruto = r.eurBrutoValue.toString();
            r.rPremios = two(r.rPremiosValue.toDouble());
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

TFLisRemoto::TFLisRemoto(Session &s, const std::vector<CollectionStateRow> &rows, const QString &cliente, const QString &maquina) : TelemetryListing(s)
{
    // Each client's totals ride on its rows, so its footer prints them from its last one.
    QHash<QString, std::pair<Money, Money>> totals;
    // Totals are keyed by client code, the same field the group breaks on. For example, two rows
    // of one client with Bruto 12.00 and 3.50 both carry a TotBruto of 15.50.
    for (const CollectionStateRow &r : rows) {
        totals[r.local].first += r.brutoValue;
        totals[r.local].second += r.eurBrutoValue;
    }
    // Amounts and counters as values, so a workbook gets numbers (and dates as dates).
    auto blankIfZero = [](const Money &m) { return m.isZero() ? QVariant() : QVariant::fromValue(m); };
    // The amount is null whenever its text is empty, so a machine without a reading or a
    // collection shows a blank cell rather than 0.
    auto amount = [](const QString &shown, const Money &m) { return shown.isEmpty() ? QVariant() : QVariant::fromValue(m); };
    for (const CollectionStateRow &r : rows)
        source_.add({{QStringLiteral("Local"), r.local}, {QStringLiteral("NLocal"), r.nLocal}, {QStringLiteral("Maquina"), r.maquina},
                     {QStringLiteral("Fecha"), r.fechaValue}, {QStringLiteral("Hora"), r.horaValue}, {QStringLiteral("Entrada"), r.entradaValue},
                     {QStringLiteral("Salida"), r.salidaValue}, {QStringLiteral("Bruto"), amount(r.bruto, r.brutoValue)},
                     {QStringLiteral("Porc"), r.porcValue}, {QStringLiteral("RFecha"), r.rFechaValue}, {QStringLiteral("RHora"), r.rHoraValue},
                     {QStringLiteral("REntrada"), r.rEntradaValue}, {QStringLiteral("RSalida"), r.rSalidaValue},
                     {QStringLiteral("RBruto"), amount(r.rBruto, r.eurBrutoValue)}, {QStringLiteral("RPremios"), r.rPremiosValue},
                     {QStringLiteral("TotBruto"), blankIfZero(totals.value(r.local).first)},
                     {QStringLiteral("TotEurBruto"), blankIfZero(totals.value(r.local).second)}});
    lay_.title = QStringLiteral("Estado de Recaudaciones Actuales");
    lay_.setLandscape();
    lay_.setSource(&source_);
    ListingHeadings h;
    // Both filter lines always hold their label, even when cliente or maquina is empty, so both
    // print.
    h.tit[0] = QStringLiteral("Cliente: ") + cliente;
    h.tit[1] = QStringLiteral("Máquina: ") + maquina;
    telemetryHeader(s, lay_, QStringLiteral("Estado de Recaudación actual"), h);

    Band &ch = lay_.columnHeader;
    Band &det = lay_.detail;
    // first is the width of the client and machine column. The detail field stops 2 short of it,
    // so the machine text does not run into the first block.
    const double first = 48;
    ch.text(0, 5, first, 5, QStringLiteral(" Cliente / Máquina"), bold());
    det.field(0, 0, first - 2, 4.5, QStringLiteral("Maquina"), Format::Text);
    const struct {
        const char *heading, *field;
        double width;
        Align align;
        Format format;
    } part[] = {{"Fecha", "Fecha", 20, Align::Left, Format::Date},           {"Hora", "Hora", 16, Align::Left, Format::Auto},
                {"C. Entrada", "Entrada", 22, Align::Right, Format::Counter}, {"C. Salida", "Salida", 22, Align::Right, Format::Counter},
                {"Bruto ", "Bruto", 20, Align::Right, Format::Money},        {"%", "Porc", 14, Align::Right, Format::Decimal2}};
    // There are two blocks of the same six columns, each 114 wide: the reading runs from 48 to 162
    // and the collection from 162 to 276. Side 1 prefixes R to each field name.
    double x = first;
    double brutoX[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const double start = x;
        for (const auto &c : part) {
            const QString field = (side ? QStringLiteral("R") : QString()) + QLatin1String(c.field);
            // On the collection side, the Bruto column prints RBruto and the "%" column prints
            // RPremios, so that block shows the prizes under the "%" heading.
            const QString f = side && QLatin1String(c.field) == QLatin1String("Porc") ? QStringLiteral("RPremios")
                              : side && QLatin1String(c.field) == QLatin1String("Bruto") ? QStringLiteral("RBruto")
                                                                                          : field;
            // brutoX keeps the x of each block's Bruto column for the footer totals:
            // 48+20+16+22+22 = 128, and 162+80 = 242.
            if (QLatin1String(c.field) == QLatin1String("Bruto"))
                brutoX[side] = x;
            // A left-aligned column keeps a gap after the right-aligned one before it ("%" then
            // "Fecha" where the two blocks meet).
            const double inset = c.align == Align::Left ? kStateColumnGap : 0;
            ch.text(x + inset, 5, c.width - inset, 5, QString::fromUtf8(c.heading), bold(), c.align);
            det.field(x + inset, 0, c.width - inset, 4.5, f, c.format, c.align);
            x += c.width;
        }
        // Each block's title spans its six columns at y 0, above the column titles at y 5.
        ch.text(start, 0, x - start, 5, side ? QStringLiteral("ÚLTIMA RECAUDACIÓN") : QStringLiteral("ÚLTIMA LECTURA"), bold(), Align::Center);
    }
    ch.hline(10.5);
    ch.height = 11.5;
    det.height = 4.5;
    Group &g = lay_.addGroup(QStringLiteral("Local"));
    g.header.field(0, 1, 15, 5, QStringLiteral("Local"), Format::Text, Align::Left, bold(9))
        .field(16, 1, 120, 5, QStringLiteral("NLocal"), Format::Text, Align::Left, bold(9));
    g.header.height = 6;
    // The footer totals sit under each block's Bruto column and take TotBruto and TotEurBruto from
    // the group's rows.
    g.footer.text(0, 0.5, first, 5, QStringLiteral("TOTAL   "), bold())
        .field(brutoX[0], 0.5, 20, 5, QStringLiteral("TotBruto"), Format::Money, Align::Right, bold())
        .field(brutoX[1], 0.5, 20, 5, QStringLiteral("TotEurBruto"), Format::Money, Align::Right, bold());
    g.footer.height = 7;
    // This uses the standard footer without the program-version label that telemetryFooter adds.
    lay_.addStandardFooter();
}


// ------------------------------------------------------------------ hopper listings

namespace {

const QColor kLightBlue(236, 240, 255);

QString faceText(const Denomination &d)
{
    // Below 100 cents the face is written as a zero-padded fraction, so 5 cents gives "0,05 €";
    // from 100 up it is whole euros, so 200 gives "2 €".
    return d.cents < 100 ? QStringLiteral("0,%1 €").arg(d.cents, 2, 10, QLatin1Char('0')) : QStringLiteral("%1 €").arg(d.cents / 100);
}

} // namespace

ListingHeadings hopperHeadings(const std::vector<HopperRow> &rows, const QString &cliente, const QString &maquina, bool alarmas)
{
    ListingHeadings h;
    if (alarmas)
        h.tit[1] = QStringLiteral("Alarmas de hopper");
    // The client line is set whenever a client filter is given; with no rows it ends in a trailing
    // space.
    if (!cliente.isEmpty())
        h.tit[4] = QStringLiteral("Cliente: ") + cliente + ' ' + (rows.empty() ? QString() : rows.front().nLocal);
    // The machine and local lines need a first row, and take its model and client name.
    if (!maquina.isEmpty() && !rows.empty()) {
        h.tit[0] = QStringLiteral("Máquina: ") + maquina + ' ' + rows.front().modelo;
        h.tit[3] = QStringLiteral("Local: ") + rows.front().nLocal;
    }
    return h;
}

TFLisHoppers::TFLisHoppers(Session &s, Kind kind, const std::vector<HopperRow> &rows, const ListingHeadings &headings) : TelemetryListing(s)
{
    for (const HopperRow &r : rows) {
        if (kind == Alarmas && !r.inAlarm())
            continue;
        QVariantMap m{{QStringLiteral("Codigo"), r.codigo},
                      {QStringLiteral("Maquina"), r.codigo + QStringLiteral("  ") + r.modelo},
                      {QStringLiteral("Local"), r.local},
                      {QStringLiteral("NLocal"), r.nLocal}};
        Money total;
        // hopAct and impAviso are indexed by table position, and each denomination's suffix names
        // its field pair, for example HopAct plus the suffix. Total sums only the estimates, not
        // the warning amounts.
        for (size_t d = 0; d < kDenominationTable.size(); ++d) {
            const QString sfx = QLatin1String(kDenominationTable[d].suffix);
            m.insert(QStringLiteral("HopAct") + sfx, QVariant::fromValue(r.hopAct[d]));
            m.insert(QStringLiteral("ImpAviso") + sfx, QVariant::fromValue(r.impAviso[d]));
            total += r.hopAct[d];
        }
        m.insert(QStringLiteral("Total"), QVariant::fromValue(total));
        source_.add(m);
    }
    lay_.title = kind == Hoppers ? QStringLiteral("Listado de Hoppers") : kind == Alarmas ? QStringLiteral("Listado de Alarmas")
                                                                                        : QStringLiteral("Arqueo actual");
    lay_.setLandscape();
    lay_.setSource(&source_);
    telemetryHeader(s, lay_, kind == Hoppers ? QStringLiteral("Hoppers") : kind == Alarmas ? QStringLiteral("Alarmas") : QStringLiteral("Arqueo actual"),
                    headings);

    const double first = 47;
    Band &ch = lay_.columnHeader;
    ch.text(0, 5, first, 5, QStringLiteral("Local / Máquina"), bold());
    Band &det = lay_.detail;
    det.field(0, 0, first - 2, 4.5, QStringLiteral("Maquina"), Format::Text);
    det.height = 4.5;
    // The cash count walks the table in reverse, so the first four columns sit under Billetes and
    // the next five under Monedas.
    if (kind == Arqueo) {
        // Notes first, from 50 down, then coins, then the total.
        const double w = 22;
        ch.text(first, 0, 4 * w, 5, QStringLiteral("Billetes"), bold(), Align::Center);
        ch.text(first + 4 * w, 0, 5 * w, 5, QStringLiteral("Monedas"), bold(), Align::Center);
        double x = first;
        // n-- > 0 visits size−1 down to 0, and x advances by w after each column, so it ends just
        // past the last denomination, where Total goes.
        for (size_t n = kDenominationTable.size(); n-- > 0; x += w) {
            const Denomination &d = kDenominationTable[n];
            ch.text(x, 5, w, 5, faceText(d), bold(), Align::Right);
            det.field(x, 0, w, 4.5, QStringLiteral("HopAct") + QLatin1String(d.suffix), Format::Money, Align::Right);
        }
        ch.text(x, 5, w, 5, QStringLiteral("Total"), bold(), Align::Right);
        det.field(x, 0, w, 4.5, QStringLiteral("Total"), Format::Money, Align::Right);
        det.fill = kLightBlue;
        // Detail rows alternate between the default and the light-blue fill.
        det.alternateFill = true;
        lay_.addGroup(QStringLiteral("NLocal")).header.field(0, 1, 120, 5, QStringLiteral("NLocal"), Format::Text, Align::Left, bold(9)).height = 6;
    } else {
        // Each denomination: its estimate and, on light blue, its warning amount.
        const double w = 25;
        // Here the table is walked in order, with five columns under Monedas first and then four
        // under Billetes.
        ch.text(first, 0, 5 * w, 5, QStringLiteral("Monedas"), bold(), Align::Center);
        ch.text(first + 5 * w, 0, 4 * w, 5, QStringLiteral("Billetes"), bold(), Align::Center);
        for (size_t n = 0; n < kDenominationTable.size(); ++n) {
            const Denomination &d = kDenominationTable[n];
            const double x = first + double(n) * w;
            ch.text(x, 5, w, 5, faceText(d), bold(), Align::Center);
            // Each 25-wide cell is split in half: the estimate sits in the left half, and the
            // warning amount sits in the right half on a light-blue rectangle.
            det.field(x, 0, w / 2, 4.5, QStringLiteral("HopAct") + QLatin1String(d.suffix), Format::Money, Align::Right);
            det.fillRect(x + w / 2, 0, w / 2, 4.5, kLightBlue)
                .field(x + w / 2, 0, w / 2, 4.5, QStringLiteral("ImpAviso") + QLatin1String(d.suffix), Format::Money, Align::Right);
        }
        // The alarm listing names each client once, above its first machine in alarm.
        Group &g = lay_.addGroup(kind == Hoppers ? QStringLiteral("NLocal") : QStringLiteral("Local"));
        g.header.field(0, 1, 120, 5, QStringLiteral("NLocal"), Format::Text, Align::Left, bold(9));
        g.header.height = 6;
    }
    ch.hline(10.5);
    ch.height = 11.5;
    if (kind == Arqueo)
        lay_.addStandardFooter();
    else
        telemetryFooter(s, lay_);
}


} // namespace ravelmon::telemetry
