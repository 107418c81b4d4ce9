/*
 * Works out a collection's derived columns from its own row, its machine's row and its client's
 * row, all read into optional numbers so an empty column stays empty through the sums.
 * SqlCollectionQueries answers the history questions (earlier collections, breakdown tests,
 * voucher loads and recoveries, the percentage table, hopper checks) with one prepared statement
 * kept per query. It finishes each read at once or, while reads are held, all of them together
 * when the hold ends. CollectionArithmetic's steps then fill the columns: verDias sets days, taxes
 * and tests, verBruto or verBrutoJ the gross, verDifer the difference and verReparto the shares.
 * Each later step reads what the earlier ones set, so they need that order.
 */
#include "collection_arithmetic.h"

#include <algorithm>
#include <cmath>

#include "collections/num_ops.h"
#include "machines/hopper_ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/money.h"

namespace ravelmon::collections {

namespace {

// ---- reading rows -------------------------------------------------------------------------

Num num(const QVariantMap &r, const char *name)
{
    // Missing, null and non-numeric values all give an empty Num; a Money value is read through
    // its own type and anything else through QVariant's conversion, so a numeric string counts
    // too.
    const QVariant v = r.value(QString::fromLatin1(name));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDouble();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Num(d) : std::nullopt;
}

std::optional<int> whole(const QVariantMap &r, const char *name)
{
    const Num n = num(r, name);
    // std::lround rounds halves away from zero: a stored 12.5 becomes 13 and -2.5 becomes -3.
    return n ? std::optional<int>(int(std::lround(*n))) : std::nullopt;
}

QString text(const QVariantMap &r, const char *name)
{
    return r.value(QString::fromLatin1(name)).toString();
}

std::optional<QDate> dateOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // A timestamp gives its date part and any other value is parsed as ISO text; text that does
    // not parse gives an invalid date and so nullopt.
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate()
                    : v.typeId() == QMetaType::QDateTime ? v.toDateTime().date()
                                                         : dateFromIso(v.toString());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<QTime> timeOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    // Anything but a QTime is parsed as ISO text; midnight is a valid QTime and comes back as a
    // value, not as nullopt.
    const QTime t = v.typeId() == QMetaType::QTime ? v.toTime() : timeFromIso(v.toString());
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

// A stored amount or a sum of them, to four decimals before any arithmetic.
Num numOf(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return Money::fromDb(v).toDouble();
}

// ---- plain arithmetic with empty operands ---------------------------------------------------

using namespace numops;

// ---- currency arithmetic: every operand to four decimals, every result rounded --------------

using Cur = std::optional<Money>;

Cur currency(Num a) { return a ? Cur(Money::fromDouble(*a)) : std::nullopt; }
// An empty operand empties the sum, so one counter that cannot be valued blanks the whole currency
// total.
Cur curPlus(Cur a, Cur b) { return a && b ? Cur(*a + *b) : std::nullopt; }

// (reading - previous reading) x step value, as one counter's share of the gross.
Cur counterAmount(Num reading, Num previous, Num step)
{
    // Every operand goes to Money first: with reading 1500, previous 1000 and step 0.20 the share
    // is (1500 - 1000) x 0.20 = 100.00.
    const Cur r = currency(reading), p = currency(previous), s = currency(step);
    if (!r || !p || !s)
        return std::nullopt;
    return (*r - *p) * *s;
}

// What the one, two or three entry counters of an A or J machine say, in currency.
Cur multiCounterAmount(const CollectionData &c, const MachineData &m)
{
    // Starts from Money(), so a counter with no reading above 0 is skipped. A counter that is read
    // but whose machine reading or step is empty turns the total empty for good, since curPlus
    // keeps it empty.
    Cur total = Money();
    if (above0(c.entrada))
        total = counterAmount(c.entrada, m.entrada1, m.paso);
    if (above0(c.entradaAJ2))
        total = curPlus(total, counterAmount(c.entradaAJ2, m.entradaAJ2, m.pasoAJ2));
    if (above0(c.entradaAJ3))
        total = curPlus(total, counterAmount(c.entradaAJ3, m.entradaAJ3, m.pasoAJ3));
    return total;
}

// An empty Num becomes a null QVariant, so writing it clears the column instead of storing 0.
QVariant stored(Num n) { return n ? QVariant(*n) : QVariant(); }

} // namespace

// ---- rows ---------------------------------------------------------------------------------

bool MachineData::hasHopper() const
{
    // Machine types B, E, C and R carry a hopper; every other letter, an empty type included, does
    // not.
    return tipo == QLatin1String("B") || tipo == QLatin1String("E") || tipo == QLatin1String("C")
           || tipo == QLatin1String("R");
}

bool MachineData::isMultiCounter() const
{
    return tipo == QLatin1String("A") || tipo == QLatin1String("J");
}

MachineData MachineData::fromRecord(const QVariantMap &r)
{
    MachineData m;
    m.codigo = text(r, "Codigo");
    m.tipo = text(r, "Tipo");
    m.activo = text(r, "Activo");
    m.entrada1 = num(r, "Entrada1");
    m.salida1 = num(r, "Salida1");
    m.entradaAJ2 = num(r, "EntradaAJ2");
    m.entradaAJ3 = num(r, "EntradaAJ3");
    m.paso = num(r, "Paso");
    m.libN3 = num(r, "LibN3");
    m.pasoAJ2 = num(r, "PasoAJ2");
    m.pasoAJ3 = num(r, "PasoAJ3");
    m.porcenJack = num(r, "PorcenJack");
    m.margen = whole(r, "Margen");
    m.reparto = text(r, "Reparto");
    m.tipoTasa = text(r, "TipoTasa");
    m.importeTasa = num(r, "ImporteTasa");
    m.tasaPdte = num(r, "TasaPdte");
    m.fechaInsta = dateOf(r.value(QStringLiteral("FechaInsta")));
    m.hopperAut = num(r, "HopperAut");
    m.fechaRevisado = dateOf(r.value(QStringLiteral("FechaRevisado")));
    return m;
}

ClientData ClientData::fromRecord(const QVariantMap &r)
{
    return {text(r, "Codigo"), text(r, "FactuFallos")};
}

CollectionData CollectionData::fromRecord(const QVariantMap &r)
{
    CollectionData c;
    // A collection without a readable date keeps an invalid QDate, for which verDias' day counts
    // come out empty.
    c.fecha = dateOf(r.value(QStringLiteral("Fecha"))).value_or(QDate());
    c.codLocal = text(r, "CodLocal");
    c.maquina = text(r, "Maquina");
    c.hora = timeOf(r.value(QStringLiteral("Hora")));
    c.margen = whole(r, "Margen");
    c.fijo = num(r, "Fijo");
    c.dias = num(r, "Dias");
    c.mediaDia = num(r, "MediaDia");
    c.entrada = num(r, "Entrada");
    c.salida = num(r, "Salida");
    c.diferencia = num(r, "Diferencia");
    c.premios = num(r, "Premios");
    c.eurBruto = num(r, "EurBruto");
    c.eurEmpresa = num(r, "EurEmpresa");
    c.eurLocal = num(r, "EurLocal");
    c.eurTasas = num(r, "EurTasas");
    c.picos = num(r, "Picos");
    c.diasMedias = num(r, "DiasMedias");
    c.pruebas = num(r, "Pruebas");
    c.bote = num(r, "Bote");
    c.varios = num(r, "Varios");
    c.tPendiente = num(r, "TPendiente");
    c.tasaPdte = num(r, "TasaPdte");
    c.entradaAJ2 = num(r, "EntradaAJ2");
    c.entradaAJ3 = num(r, "EntradaAJ3");
    c.ajuste = num(r, "Ajuste");
    c.faltas = num(r, "Faltas");
    return c;
}

QVariantMap CollectionData::values(const QStringList &columns) const
{
    // The output holds only the asked columns that this table or Margen names; unknown names are
    // skipped, and keys come out in QMap's sorted order, not the order asked.
    const std::pair<const char *, Num> all[] = {
        {"Fijo", fijo}, {"Dias", dias}, {"MediaDia", mediaDia}, {"Entrada", entrada}, {"Salida", salida},
        {"Diferencia", diferencia}, {"Premios", premios}, {"EurBruto", eurBruto}, {"EurEmpresa", eurEmpresa},
        {"EurLocal", eurLocal}, {"EurTasas", eurTasas}, {"Picos", picos}, {"DiasMedias", diasMedias},
        {"Pruebas", pruebas}, {"Bote", bote}, {"Varios", varios}, {"TPendiente", tPendiente},
        {"TasaPdte", tasaPdte}, {"EntradaAJ2", entradaAJ2}, {"EntradaAJ3", entradaAJ3},
        {"Ajuste", ajuste}, {"Faltas", faltas}};
    QVariantMap out;
    for (const auto &col : columns) {
        // Margen is the one whole-number column, so it is handled before the table of doubles.
        if (col == QLatin1String("Margen")) {
            out.insert(col, margen ? QVariant(*margen) : QVariant());
            continue;
        }
        for (const auto &[name, value] : all)
            if (col == QLatin1String(name))
                out.insert(col, stored(value));
    }
    return out;
}

void CollectionData::writeTo(Dataset &row, const QStringList &columns) const
{
    // Every value, empty ones included, is set on the dataset row, so a step clears the columns it
    // could not compute.
    const QVariantMap v = values(columns);
    for (auto it = v.begin(); it != v.end(); ++it)
        row.setValue(it.key(), it.value());
}

// ---- queries ------------------------------------------------------------------------------

class SqlCollectionQueries::Read {
public:
    // Scope guard: its destructor hands the query to read() however the method leaves, and copying
    // is deleted so each guard hands its query back exactly once.
    Read(SqlCollectionQueries &owner, SqlQuery &q) : owner_(owner), q_(q) {}
    ~Read() { owner_.read(q_); }
    Read(const Read &) = delete;
    Read &operator=(const Read &) = delete;

private:
    SqlCollectionQueries &owner_;
    SqlQuery &q_;
};

SqlCollectionQueries::SqlCollectionQueries(Database &db) : db_(db) {}
// Finishes the reads still held, so no listed statement is left mid-read when the queries object
// goes.
SqlCollectionQueries::~SqlCollectionQueries() { letGoAll(); }

SqlQuery &SqlCollectionQueries::kept(std::unique_ptr<SqlQuery> &slot, const QString &sql)
{
    // A slot's statement stays prepared while its SQL text is unchanged; a different text, such as
    // a new LIMIT, replaces it.
    if (!slot || slot->sql() != sql) {
        // unread_ holds raw pointers, so the old statement's entry is dropped before the
        // unique_ptr destroys it; otherwise letGoAll would reach a freed query.
        if (slot)
            std::erase(unread_, slot.get());   // let go as it goes back to the database
        slot = std::make_unique<SqlQuery>(db_, sql);
    }
    return *slot;
}

SqlQuery &SqlCollectionQueries::run(SqlQuery &q, const QString &what)
{
    // statements_ counts every execution, whether the statement was kept or freshly prepared.
    ++statements_;
    return q.exec(what);
}

// Reset, not finalized: the statement stays prepared for the next call.
void SqlCollectionQueries::read(SqlQuery &q)
{
    // With no hold the read ends now; under a hold the query is listed once however often it ran,
    // and letGoAll finishes it later.
    if (held_ == 0)
        q.qt().finish();
    else if (std::find(unread_.begin(), unread_.end(), &q) == unread_.end())
        unread_.push_back(&q);
}

void SqlCollectionQueries::holdReads() { ++held_; }

void SqlCollectionQueries::letGoReads()
{
    // A let-go with no hold does nothing. Holds nest, so after two holdReads only the second
    // letGoReads finishes the listed queries.
    if (held_ > 0 && --held_ == 0)
        letGoAll();
}

void SqlCollectionQueries::letGoAll()
{
    for (SqlQuery *q : unread_)
        q->qt().finish();
    unread_.clear();
}

std::vector<PriorCollection> SqlCollectionQueries::latestCollections(const QString &machine, int count)
{
    // The LIMIT is part of the SQL, so the statement is rebuilt only when a different count is
    // asked for.
    if (!latest_ || latestCount_ != count) {
        kept(latest_, QStringLiteral("SELECT Fecha, CodLocal, EurBruto FROM Recauda WHERE Maquina = :m "
                                     "ORDER BY Fecha DESC, CodLocal DESC")
                          + db_.dialect().limit(count));
        latestCount_ = count;
    }
    SqlQuery &q = *latest_;
    const Read read(*this, q);
    run(q.bind(QStringLiteral(":m"), machine), QStringLiteral("Recaudaciones de la máquina"));
    // Rows on the same Fecha come in CodLocal order, descending; an unreadable date becomes an
    // invalid QDate, and an empty gross stays empty.
    std::vector<PriorCollection> out;
    // No step past the last row asked for: that step would end the read the queries held
    // together share, and the next would begin another.
    while (int(out.size()) < count && q.next())
        out.push_back({dateOf(q.value(0)).value_or(QDate()), q.value(1).toString(), numOf(q.value(2))});
    return out;
}

Num SqlCollectionQueries::breakdownTests(const QString &machine, const QDate &from, const QDate &to)
{
    // Sums Diferencia with both ends of the range included; SUM over no rows is null, which numOf
    // turns into an empty result.
    SqlQuery &q = kept(tests_, QStringLiteral("SELECT SUM(Diferencia) AS T1 FROM Averias WHERE Maquina = :m "
                                              "AND Fecha >= :d1 AND Fecha <= :d2"));
    const Read read(*this, q);
    q.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":d1"), from).bind(QStringLiteral(":d2"), to);
    run(q, QStringLiteral("Pruebas de las averías"));
    return q.next() ? numOf(q.value(0)) : std::nullopt;
}

Num SqlCollectionQueries::voucherRecoveries(const QString &machine, const QDate &from, const QDate &to)
{
    // The result is the Haber sum (the second column); with no matching voucher the sum is null
    // and the result empty.
    SqlQuery &q = kept(recoveries_, QStringLiteral("SELECT SUM(Debe) AS TotDebe, SUM(Haber) AS TotHaber FROM CargasMaq "
                                                   "WHERE Maquina = :m AND Fecha >= :d1 AND Fecha <= :d2"));
    const Read read(*this, q);
    q.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":d1"), from).bind(QStringLiteral(":d2"), to);
    run(q, QStringLiteral("Recuperaciones de vales de carga"));
    return q.next() ? numOf(q.value(1)) : std::nullopt;
}

std::optional<QTime> SqlCollectionQueries::collectionHour(const QString &machine, const std::optional<QDate> &date)
{
    if (!date)
        return std::nullopt;   // an empty date matches no collection
    // Collections of the same machine and date come in CodLocal order and the first one's hour is
    // taken. A row found with an empty or unreadable hour counts as midnight, while no row gives
    // nullopt.
    SqlQuery &q = kept(hour_, QStringLiteral("SELECT Hora FROM Recauda WHERE Fecha = :d AND Maquina = :m ORDER BY CodLocal"));
    const Read read(*this, q);
    run(q.bind(QStringLiteral(":d"), *date).bind(QStringLiteral(":m"), machine), QStringLiteral("Hora del último chequeo"));
    if (!q.next())
        return std::nullopt;
    return timeOf(q.value(0)).value_or(QTime(0, 0));
}

Num SqlCollectionQueries::loadsSince(const QString &machine, const std::optional<QDate> &checkDate, const QTime &checkHour,
                                     const QDate &toDate, const QTime &toHour)
{
    if (!checkDate)
        return std::nullopt;   // compared with an empty date no voucher qualifies
    // Window example: last check on day D at 10:00, collection on D+4 at 09:00. A load on D at
    // 09:30 is out and one on D at 11:00 is in; on D+4, 08:59 is in and 09:00 is out. Loads on the
    // days between count whatever their hour.
    SqlQuery &q = kept(loads_, QStringLiteral("SELECT SUM(Debe) AS TotDebe FROM CargasMaq WHERE Maquina = :m "
                                              "AND ((Fecha >= :c1 AND Hora >= :h1) OR (Fecha > :c2)) "
                                              "AND ((Fecha <= :t1 AND Hora < :h2) OR (Fecha < :t2))"));
    const Read read(*this, q);
    run(q.bind(QStringLiteral(":m"), machine)
            .bind(QStringLiteral(":c1"), *checkDate)
            .bind(QStringLiteral(":h1"), checkHour)
            .bind(QStringLiteral(":c2"), *checkDate)
            .bind(QStringLiteral(":t1"), toDate)
            .bind(QStringLiteral(":h2"), toHour)
            .bind(QStringLiteral(":t2"), toDate),
        QStringLiteral("Cargas desde el último chequeo"));
    return q.next() ? numOf(q.value(0)) : std::nullopt;
}

// Read at every split: the table may change in the company window, or on another
// workstation, while a collection window stays open.
std::vector<PercentageStep> SqlCollectionQueries::percentageTable()
{
    SqlQuery &q = kept(table_, QStringLiteral("SELECT Hasta, Reparto FROM Reparto ORDER BY Hasta"));
    const Read read(*this, q);
    run(q, QStringLiteral("Tabla de porcentajes"));
    std::vector<PercentageStep> out;
    while (q.next()) {
        const QVariant r = q.value(1);
        // Hasta goes through Money like the stored amounts; a null Reparto stays an empty
        // percentage, which verReparto then applies as an empty margin.
        out.push_back({Money::fromDb(q.value(0)).toDouble(), r.isNull() ? std::nullopt : std::optional<int>(r.toInt())});
    }
    return out;
}

std::optional<InstallationReading> SqlCollectionQueries::latestInstallation(const QString &machine, const QString &client)
{
    // The latest installation of this machine at this client, by date; its readings may be empty,
    // and an unreadable date becomes an invalid QDate.
    SqlQuery &q = kept(installation_, QStringLiteral("SELECT Fecha, Entrada, Salida FROM Instala WHERE Maquina = :m "
                                                     "AND CodLocal = :c ORDER BY Fecha DESC")
                                      + db_.dialect().limit(1));
    const Read read(*this, q);
    run(q.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":c"), client), QStringLiteral("Instalación de la máquina"));
    if (!q.next())
        return std::nullopt;
    return InstallationReading{dateOf(q.value(0)).value_or(QDate()), numOf(q.value(1)), numOf(q.value(2))};
}

std::optional<CountedHopper> SqlCollectionQueries::lastCountedHopper(const QString &machine, const QDate &date)
{
    // The newest collection on or before the date with Fijo above 0; rows on the same date are
    // taken in CodLocal order, descending.
    SqlQuery &q = kept(counted_, QStringLiteral("SELECT Fecha, CodLocal, Hora, Fijo FROM Recauda WHERE Maquina = :m "
                                                "AND Fecha <= :d AND Fijo > 0 ORDER BY Fecha DESC, CodLocal DESC")
                                 + db_.dialect().limit(1));
    const Read read(*this, q);
    run(q.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":d"), date), QStringLiteral("Último hopper contado"));
    if (!q.next())
        return std::nullopt;
    return CountedHopper{dateOf(q.value(0)).value_or(QDate()), q.value(1).toString(), timeOf(q.value(2)),
                         numOf(q.value(3)).value_or(0.0)};
}

std::optional<QDate> SqlCollectionQueries::lastCheckDate(const QString &machine, const QString &client, const QDate &before,
                                                         const std::optional<QDate> &since)
{
    // Fijo <> 0 picks collections in which a hopper was counted, strictly before `before`; MAX
    // over no rows is null, which gives nullopt.
    const QString sql = QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE Fijo <> 0 AND Maquina = :m AND CodLocal = :c "
                                       "AND Fecha < :b");
    // The two variants keep separate slots, so calls with and without a lower bound do not keep
    // replacing each other's prepared statement.
    SqlQuery &q = since ? kept(checkSince_, sql + QStringLiteral(" AND Fecha >= :s")) : kept(check_, sql);
    const Read read(*this, q);
    q.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":c"), client).bind(QStringLiteral(":b"), before);
    if (since)
        q.bind(QStringLiteral(":s"), *since);
    run(q, QStringLiteral("Fecha del último chequeo"));
    return q.next() ? dateOf(q.value(0)) : std::nullopt;
}

double SqlCollectionQueries::installationCheck(const QString &machine, const QString &client, const std::optional<QDate> &date)
{
    // No date, no matching row and a null amount all give 0; when several rows match, the one with
    // the lowest Id is taken.
    if (!date)
        return 0;
    SqlQuery &q = kept(installationCheck_, QStringLiteral("SELECT Importe FROM Hopper WHERE Concepto = :k AND Maquina = :m "
                                                          "AND Local = :c AND Fecha = :d ORDER BY Id"));
    const Read read(*this, q);
    q.bind(QStringLiteral(":k"), machines::hopper::ChequeoHopper)
        .bind(QStringLiteral(":m"), machine)
        .bind(QStringLiteral(":c"), client)
        .bind(QStringLiteral(":d"), *date);
    run(q, QStringLiteral("Chequeo de hopper de la instalación"));
    return q.next() ? numOf(q.value(0)).value_or(0.0) : 0.0;
}

// ---- the steps ----------------------------------------------------------------------------

const QStringList &CollectionArithmetic::outputs(Step step)
{
    static const QStringList dias{"Dias", "DiasMedias", "EurTasas", "TasaPdte", "Pruebas"};
    static const QStringList bruto{"EurBruto", "Premios"};
    static const QStringList difer{"Diferencia", "TPendiente"};
    static const QStringList reparto{"Margen", "EurEmpresa", "EurLocal", "MediaDia"};
    // VerBruto and VerBrutoJ write the same two columns; the return after the switch only serves a
    // step value outside the enum.
    switch (step) {
    case Step::VerDias: return dias;
    case Step::VerBruto:
    case Step::VerBrutoJ: return bruto;
    case Step::VerDifer: return difer;
    case Step::VerReparto: return reparto;
    }
    return dias;
}

DaysOutcome CollectionArithmetic::verDias(CollectionData &c, const MachineData &m, const ClientData &client,
                                          bool roundTaxes)
{
    // Its warnings wait for the end of its reads: nothing is held open while a box waits.
    std::optional<ReadTogether> reads(std::in_place, q_);
    std::vector<const QString *> warnings;
    DaysOutcome out;
    c.dias = 0.0;
    c.diasMedias = 0.0;
    // The client record's code wins; the collection's CodLocal is the fallback when that code is
    // empty.
    const QString &here = client.codigo.isEmpty() ? c.codLocal : client.codigo;
    // Days from a date to the collection date: a date ten days earlier gives 10 and a later one a
    // negative count; an invalid date on either side gives empty.
    const auto daysSince = [&](const std::optional<QDate> &d) -> Num {
        if (!d || !d->isValid() || !c.fecha.isValid())
            return std::nullopt;
        return double(d->daysTo(c.fecha));
    };

    // Up to three: the latest and the two before it, for stepping back over empty grosses.
    const std::vector<PriorCollection> rows = q_.latestCollections(m.codigo, 3);

    // Days for averages: from the latest collection, at this client, else from the installation.
    Num averageDays = rows.empty() ? std::nullopt : daysSince(rows.front().fecha);
    // A latest collection on this very date (0 days) or at another client sends the average back
    // to the installation date.
    if (!averageDays || *averageDays == 0 || rows.front().codLocal != here)
        averageDays = daysSince(m.fechaInsta);
    // Still empty or 0 days (no installation date, or installed on the collection date): 1 day is
    // used and the user is warned.
    if (!averageDays || *averageDays == 0) {
        averageDays = 1.0;
        out.averageDaysWarned = true;
        warnings.push_back(&AverageDaysWarning);
    }
    c.diasMedias = averageDays;

    // Days for taxes run from the last collection that had a gross, stepping back at most twice.
    int r = rows.empty() ? -1 : 0;
    // The index moves on only while its row has an empty or 0 gross and a further row exists.
    // Grosses [0, empty, 50] end on the third row, [0, 40, ...] on the second, and a single row
    // stays on the first.
    for (int step = 0; step < 2 && r >= 0; ++step) {
        const bool noGross = !rows[size_t(r)].eurBruto || *rows[size_t(r)].eurBruto == 0;
        if (noGross && r + 1 < int(rows.size()))
            ++r;
    }
    Num days;
    const bool sameClient = r >= 0 && rows[size_t(r)].codLocal == here;
    if (sameClient) {
        const QDate &prev = rows[size_t(r)].fecha;
        days = daysSince(prev);
        // Reinstalled since that collection: count from the installation.
        if (prev.isValid() && m.fechaInsta && m.fechaInsta->isValid() && prev < *m.fechaInsta)
            days = daysSince(m.fechaInsta);
    }
    // Another client's collection, or a count that came to 0 or empty, falls back to the
    // installation date.
    if (!sameClient || !days || *days == 0)
        days = daysSince(m.fechaInsta);
    if (!days || *days < 1) {
        // A negative count means the machine already holds later readings (a later collection,
        // or a later installation), which the save must leave alone. A count of 0 is a machine
        // collected on its installation day and no count at all is a first collection: their
        // readings are the machine's newest, and keeping the old ones would count this gross
        // again at the next collection.
        if (days && *days < 0)
            out.windowTag = 1;
        days = 1.0;
        out.taxDaysWarned = true;
        warnings.push_back(&TaxDaysWarning);
    }
    c.dias = days;
    // Whatever the day count came to (a later collection without gross is stepped over and
    // the count may fall back to the installation), a machine collected after this date
    // already holds newer readings.
    if (!rows.empty() && c.fecha.isValid() && rows.front().fecha.isValid() && rows.front().fecha > c.fecha)
        out.windowTag = 1;

    // Tax of the period.
    double tax = 0;
    // Only a positive tax amount is charged; an unknown TipoTasa or no amount leaves the period's
    // tax at 0, though the pending tax still carries over.
    if (above0(m.importeTasa)) {
        const double amount = *m.importeTasa;
        if (m.tipoTasa == QLatin1String("Diaria")) {
            // Daily: for example 2.00 over 15 days is 30.00, rounded only when the caller asks for
            // it.
            tax = amount * *days;
            if (roundTaxes)
                tax = roundHalfEven(tax);
        } else if (m.tipoTasa == QLatin1String("Semanal")) {
            // Weekly: the day count is turned into weeks and rounded by roundHalfEven before it
            // multiplies the amount; Fija charges the amount once, whatever the days.
            tax = amount * roundHalfEven(*days / 7.0);
        } else if (m.tipoTasa == QLatin1String("Fija")) {
            tax = amount;
        }
    }
    // The machine's pending tax is added on top, and the sum is also written as the collection's
    // pending tax: 30.00 now with 5.00 pending gives 35.00 in both.
    c.eurTasas = m.tasaPdte ? tax + *m.tasaPdte : tax;
    c.tasaPdte = c.eurTasas;

    // Test plays of the breakdowns in the days covered.
    const QDate from = c.fecha.addDays(-qint64(std::floor(*days)));
    c.pruebas = q_.breakdownTests(m.codigo, from, c.fecha).value_or(0.0);
    reads.reset();
    for (const QString *w : warnings)
        msg_.show(*w, MsgKind::Confirmation, MsgButtons::Ok);
    return out;
}

GrossOutcome CollectionArithmetic::verBruto(CollectionData &c, const MachineData &m)
{
    GrossOutcome out;
    // No hopper: when the machine is inactive or has no previous entry reading, the gross is left
    // as it is, typed by hand.
    if (!m.hasHopper()) {
        // A, J, X and any other letter: the entry counter alone.
        if (m.isActive() && m.entrada1) {
            // An entry counter going from 2000 to 2300 at a step of 0.50 gives a gross of 150.00.
            c.eurBruto = times(minus(c.entrada, m.entrada1), m.paso);
            out.computed = true;
        }
        return out;
    }
    if (!m.isActive())
        return out;   // counters not read: the gross is typed

    // All four readings must be there, with the new ones above 0, before the gross is computed
    // from the counters; otherwise the typed gross stays.
    const bool readings = m.entrada1 && m.salida1 && above0(c.entrada) && above0(c.salida);
    const Num entries = minus(c.entrada, m.entrada1);
    const Num exits = minus(c.salida, m.salida1);
    if (readings) {
        // Entries 1000 to 1500 at a Paso of 0.20 make 100.00 in, and exits 800 to 1000 at a LibN3
        // of 0.20 make 40.00 out, so the gross is 60.00.
        c.eurBruto = minus(times(entries, m.paso), times(exits, m.libN3));
        out.computed = true;
    }
    // The jackpot share needs only the entry readings: 100.00 in at a PorcenJack of 5 gives 5.00,
    // which is returned with its text and not written into the collection.
    if (above0(m.porcenJack) && m.entrada1 && above0(c.entrada)) {
        const Num j = times(times(entries, m.paso), m.porcenJack);
        if (j) {
            out.jackpot = *j / 100.0;
            out.jackpotText = Money::fromDouble(*out.jackpot).toString(true);
        }
    }
    if (readings) {
        // No change of the entry counter: no payout, and no division by zero.
        double payout = 0;
        // With the readings above, exits of 200 over entries of 500 give a payout of 40 per cent;
        // a non-finite quotient counts as 0.
        if (*entries != 0) {
            const double p = *exits / *entries * 100.0;
            payout = std::isfinite(p) ? roundHalfEven(p) : 0.0;
        }
        c.premios = payout;
    }
    return out;
}

void CollectionArithmetic::verBrutoJ(CollectionData &c, const MachineData &m)
{
    // A and J machines: the gross is the currency sum of all counters in use, empty as soon as one
    // of them cannot be valued, and the payout is always 0.
    const Cur gross = multiCounterAmount(c, m);
    c.eurBruto = gross ? Num(gross->toDouble()) : std::nullopt;
    c.premios = 0.0;
}

void CollectionArithmetic::verDifer(CollectionData &c, const MachineData &m, const ClientData &client)
{
    const ReadTogether reads(q_);
    // diff starts at 0, so an inactive machine or one without readings ends up with only the tests
    // as its difference.
    Num diff = 0.0;
    c.tPendiente = 0.0;
    if (!m.hasHopper()) {
        // The typed gross is set against what all three counters say: counters worth 150.00
        // against a typed 148.00 give -2.00.
        if (m.isActive() && m.entrada1) {
            // Readings left empty count 0, and so does the step value of a counter not in use.
            const double counted = (orZero(c.entrada) - *m.entrada1) * orZero(m.paso)
                                   + (orZero(c.entradaAJ2) - orZero(m.entradaAJ2)) * orZero(m.pasoAJ2)
                                   + (orZero(c.entradaAJ3) - orZero(m.entradaAJ3)) * orZero(m.pasoAJ3);
            diff = minus(c.eurBruto, counted);
            // When faultsNotBilled() holds, the collection's Picos are added into the difference.
            if (client.faultsNotBilled())
                diff = plus(diff, c.picos);
        }
    } else if (m.isActive() && m.entrada1 && m.salida1 && above0(c.entrada) && above0(c.salida)) {
        Num recoveries = 0.0;
        if (c.dias && c.fecha.isValid()) {
            // Recoveries start the day after the start of verDias' test range: 7 days before a
            // collection takes in seven dates, the collection day included.
            const QDate from = c.fecha.addDays(-qint64(std::floor(*c.dias)) + 1);
            recoveries = q_.voucherRecoveries(m.codigo, from, c.fecha).value_or(0.0);
        }
        // The counters' gross (entries times Paso less exits times LibN3) against the typed one: a
        // typed 58.00 against a counted 60.00 gives -2.00.
        const Num counted = minus(times(minus(c.entrada, m.entrada1), m.paso), times(minus(c.salida, m.salida1), m.libN3));
        diff = minus(c.eurBruto, counted);
        if (client.faultsNotBilled())
            diff = plus(diff, c.picos);
        if (c.fijo && *c.fijo != 0) {
            // Hopper counted now: the loads since the last check and the change of the hopper
            // since then are not takings.
            const QTime checkHour = q_.collectionHour(m.codigo, m.fechaRevisado).value_or(QTime(0, 0));
            // Loads run from the machine's last check (its FechaRevisado, at the hour of that
            // day's collection) up to this collection's hour; with no check date there are no
            // loads.
            const Num loads = q_.loadsSince(m.codigo, m.fechaRevisado, checkHour, c.fecha, c.hora.value_or(QTime(0, 0)));
            if (loads)
                diff = minus(diff, loads);
            // A hopper counted at 250.00 where HopperAut says 300.00 lowers the difference by
            // 50.00.
            if (m.hopperAut)
                diff = minus(diff, *m.hopperAut - *c.fijo);
        }
        // TPendiente takes the difference before voucher recoveries; only Diferencia includes
        // them.
        c.tPendiente = diff;
        diff = plus(diff, recoveries);
    }
    // Tests go into both columns. For A and J the difference is worked out again just below
    // without them, while TPendiente keeps them.
    diff = plus(diff, c.pruebas);

    if (m.isMultiCounter()) {
        // A and J: counted money against the counters in currency; faults and tests stay out.
        const Cur counted = multiCounterAmount(c, m);
        const Cur gross = currency(c.eurBruto);
        // Money subtraction of the typed gross and the counters' value; an empty side leaves the
        // difference empty.
        diff = gross && counted ? Num((*gross - *counted).toDouble()) : std::nullopt;
    }
    c.diferencia = diff;
    c.tPendiente = plus(c.tPendiente, c.pruebas);
}

void CollectionArithmetic::verReparto(CollectionData &c, const MachineData &m, const ClientData &client)
{
    if (m.reparto == QLatin1String("S")) {
        // The outer optional says a step was found; the inner one is that step's percentage, which
        // may itself be empty.
        std::optional<std::optional<int>> chosen;
        if (c.eurBruto)
            for (const auto &row : q_.percentageTable())
                if (row.hasta >= *c.eurBruto) {
                    chosen = row.reparto;
                    break;
                }
        // Above the last step the machine's own margin applies.
        c.margen = chosen ? *chosen : m.margen;
    }
    // The margin chosen above stays even when this returns early.
    if (c.eurBruto && *c.eurBruto < 0)
        return;   // a negative gross keeps the shares and the average it had

    const Num margin = c.margen ? Num(double(*c.margen)) : std::nullopt;
    const Num afterTax = minus(c.eurBruto, c.eurTasas);
    // A margin of 0 or empty leaves EurEmpresa as it was. Gross 200.00 less tax 20.00 is 180.00
    // after tax; with Picos 10.00, Bote 0 and Varios 5.00 the margin applies to 165.00, and Varios
    // is then added back.
    if (above0(margin))
        c.eurEmpresa = plus(percent(minus(minus(minus(afterTax, c.picos), c.bote), c.varios), margin), c.varios);
    c.eurLocal = minus(afterTax, c.eurEmpresa);
    // When faultsNotBilled() holds, the company share is worked out again without taking off
    // Picos, whatever the margin, and EurLocal follows it.
    if (client.faultsNotBilled()) {
        c.eurEmpresa = plus(percent(minus(minus(afterTax, c.bote), c.varios), margin), c.varios);
        c.eurLocal = minus(afterTax, c.eurEmpresa);
    }
    // The average uses the average days, not the tax days: 300.00 over 10 days is 30.00; it is
    // empty when either value is empty or the days are 0.
    c.mediaDia = c.eurBruto && c.diasMedias && *c.diasMedias != 0 ? Num(*c.eurBruto / *c.diasMedias) : std::nullopt;
}

} // namespace ravelmon::collections
