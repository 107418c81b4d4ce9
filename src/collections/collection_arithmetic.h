#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace ravelmon {
class Database;
class Dataset;
class MessageBox;
class SqlQuery;
} // namespace ravelmon

namespace ravelmon::collections {

// A number that may be empty. Empty is not 0: a sum or difference with an empty operand is
// empty unless the rule says the operand counts as 0.
using Num = std::optional<double>;

// What the collection steps read of the picked machine (MAQUINAS).
struct MachineData {
    QString codigo;
    QString tipo;
    QString activo;                 // "SI": the counters are read
    Num entrada1, salida1;          // readings of the previous collection
    Num entradaAJ2, entradaAJ3;
    Num paso, libN3, pasoAJ2, pasoAJ3;
    Num porcenJack;
    std::optional<int> margen;
    QString reparto;                // "S": split by the percentage table
    QString tipoTasa;               // "Diaria", "Semanal", "Fija"
    Num importeTasa, tasaPdte;
    std::optional<QDate> fechaInsta;
    Num hopperAut;                  // hopper counted at the last check
    std::optional<QDate> fechaRevisado;

    bool hasHopper() const;         // types B, E, C, R: entry and exit counters
    bool isActive() const { return activo == QLatin1String("SI"); }
    bool isMultiCounter() const;    // types A and J
    static MachineData fromRecord(const QVariantMap &r);
};

struct ClientData {
    QString codigo;
    QString factuFallos;            // "N": faults do not reduce the operator's base
    bool faultsNotBilled() const { return factuFallos == QLatin1String("N"); }
    static ClientData fromRecord(const QVariantMap &r);
};

// The collection being computed: the columns of the collection record the steps read or write.
struct CollectionData {
    QDate fecha;
    QString codLocal;
    QString maquina;
    std::optional<QTime> hora;
    std::optional<int> margen;
    Num fijo, dias, mediaDia, entrada, salida, diferencia, premios;
    Num eurBruto, eurEmpresa, eurLocal, eurTasas, picos, diasMedias, pruebas;
    Num bote, varios, tPendiente, tasaPdte, entradaAJ2, entradaAJ3;
    Num ajuste, faltas;

    static CollectionData fromRecord(const QVariantMap &r);
    // The named columns as stored values (empty = null), for writing back by column name.
    QVariantMap values(const QStringList &columns) const;
    // Writes the named columns into the current row of a dataset (Reca or Recauda) by name.
    void writeTo(Dataset &row, const QStringList &columns) const;
};

// One step of the collection percentage table.
struct PercentageStep {
    double hasta = 0;
    std::optional<int> reparto;
};

// A collection of the machine as the day count sees it.
struct PriorCollection {
    QDate fecha;
    QString codLocal;
    Num eurBruto;
};

// The machine's latest installation at a client: its date and the counters it was installed with.
struct InstallationReading {
    QDate fecha;
    Num entrada, salida;
};

// A collection of the machine whose hopper was counted (Fijo above 0).
struct CountedHopper {
    QDate fecha;
    QString codLocal;
    std::optional<QTime> hora;
    double fijo = 0;
};

// The queries the steps run. One implementation goes to the database; the benchmark wraps it
// to time the queries.
class CollectionQueries {
public:
    virtual ~CollectionQueries() = default;
    // The machine's latest collections at any client, newest first, at most `count`.
    virtual std::vector<PriorCollection> latestCollections(const QString &machine, int count) = 0;
    // Sum of the test differences of the machine's breakdowns dated from..to (both included).
    virtual Num breakdownTests(const QString &machine, const QDate &from, const QDate &to) = 0;
    // Sum of the recoveries (Haber) of the machine's load vouchers dated from..to.
    virtual Num voucherRecoveries(const QString &machine, const QDate &from, const QDate &to) = 0;
    // Time of the machine's collection on a date (its first by client); empty when none.
    virtual std::optional<QTime> collectionHour(const QString &machine, const std::optional<QDate> &date) = 0;
    // Sum of the loads (Debe) of the machine's vouchers from the check date and hour up to the
    // collection date and hour, with the stored comparison of date and hour kept as it is.
    virtual Num loadsSince(const QString &machine, const std::optional<QDate> &checkDate, const QTime &checkHour,
                           const QDate &toDate, const QTime &toHour) = 0;
    // The percentage table in its own order (ascending Hasta).
    virtual std::vector<PercentageStep> percentageTable() = 0;

    // What the recomputation of stored collections reads besides:
    // the machine's latest installation at the client (newest Instala row), if any;
    virtual std::optional<InstallationReading> latestInstallation(const QString &machine, const QString &client) = 0;
    // the machine's newest collection, at any client, dated on or before `date` whose hopper was counted;
    virtual std::optional<CountedHopper> lastCountedHopper(const QString &machine, const QDate &date) = 0;
    // the date of the machine's newest collection at the client with a counted hopper (Fijo not 0)
    // dated before `before` and, when `since` is given, not before it;
    virtual std::optional<QDate> lastCheckDate(const QString &machine, const QString &client, const QDate &before,
                                               const std::optional<QDate> &since) = 0;
    // the amount of the "CHEQUEO HOPPER" ledger row of the machine at the client on a date (0 without one).
    virtual double installationCheck(const QString &machine, const QString &client, const std::optional<QDate> &date) = 0;

    // Between these (ReadTogether) the queries are read as one: what they read is let go when
    // the outermost pair ends instead of once each query is read.
    virtual void holdReads() {}
    virtual void letGoReads() {}
};

// The queries of one step, or of one action that runs several steps (the amounts left: the
// difference and the split), read as one and let go together at the end of the scope. On a
// database file a query read on its own begins and ends a read of the file, which costs more
// than most of these queries themselves; nothing is held past the action, so the next save of
// this workstation never finds its read out of date.
class ReadTogether {
public:
    explicit ReadTogether(CollectionQueries &q) : q_(q) { q_.holdReads(); }
    ~ReadTogether() { q_.letGoReads(); }
    ReadTogether(const ReadTogether &) = delete;
    ReadTogether &operator=(const ReadTogether &) = delete;

private:
    CollectionQueries &q_;
};

// The queries on the database, each statement prepared once for the life of this object and let
// go of once read (a read left open on a database file would hold up this workstation's next
// save): at once, or with the others when they are read together (ReadTogether).
class SqlCollectionQueries : public CollectionQueries {
public:
    explicit SqlCollectionQueries(Database &db);
    ~SqlCollectionQueries() override;
    std::vector<PriorCollection> latestCollections(const QString &machine, int count) override;
    Num breakdownTests(const QString &machine, const QDate &from, const QDate &to) override;
    Num voucherRecoveries(const QString &machine, const QDate &from, const QDate &to) override;
    std::optional<QTime> collectionHour(const QString &machine, const std::optional<QDate> &date) override;
    Num loadsSince(const QString &machine, const std::optional<QDate> &checkDate, const QTime &checkHour,
                   const QDate &toDate, const QTime &toHour) override;
    std::vector<PercentageStep> percentageTable() override;
    std::optional<InstallationReading> latestInstallation(const QString &machine, const QString &client) override;
    std::optional<CountedHopper> lastCountedHopper(const QString &machine, const QDate &date) override;
    std::optional<QDate> lastCheckDate(const QString &machine, const QString &client, const QDate &before,
                                       const std::optional<QDate> &since) override;
    double installationCheck(const QString &machine, const QString &client, const std::optional<QDate> &date) override;
    void holdReads() override;
    void letGoReads() override;

    // Statements run so far.
    qint64 statementsRun() const { return statements_; }

private:
    // Marks a statement read when its query returns, or throws.
    class Read;
    // The statement kept in `slot` for `sql`, prepared when there is none for that text.
    SqlQuery &kept(std::unique_ptr<SqlQuery> &slot, const QString &sql);
    SqlQuery &run(SqlQuery &q, const QString &what);
    // Lets go of what `q` read: at once, or when the reads held together end.
    void read(SqlQuery &q);
    void letGoAll();
    Database &db_;
    std::unique_ptr<SqlQuery> latest_, tests_, recoveries_, hour_, loads_, table_, installation_, counted_, check_,
        checkSince_, installationCheck_;
    int latestCount_ = -1;
    int held_ = 0;
    std::vector<SqlQuery *> unread_;   // read while held, not yet let go
    qint64 statements_ = 0;
};

// What the day step tells the new-collection window.
struct DaysOutcome {
    int windowTag = 0;                 // 1: the save must leave the machine's readings alone
    bool averageDaysWarned = false;    // no day count for the averages: 1 day was used
    bool taxDaysWarned = false;        // fewer than 1 day (or none) for the taxes: 1 day was used
};

struct GrossOutcome {
    bool computed = false;             // the gross was computed from the counters
    Num jackpot;                       // jackpot amount to show (never stored)
    QString jackpotText = QStringLiteral("0 €");
};

// The five collection steps: days/taxes/tests, gross (two-counter and multi-counter),
// difference and split. No widget: the window passes the rows and shows the results.
class CollectionArithmetic {
public:
    enum class Step { VerDias, VerBruto, VerBrutoJ, VerDifer, VerReparto };

    static inline const QString AverageDaysWarning = QStringLiteral(
        "ATENCION, Imposible calcular días para Medias. No existe recaudación anterior de la Máquina. "
        "Compruebe fecha de instalación de la Máquina.");
    static inline const QString TaxDaysWarning = QStringLiteral(
        "ATENCION, Imposible calcular días para Tasas. Es posible que exista una Recaudación posterior.");

    CollectionArithmetic(CollectionQueries &queries, MessageBox &msg) : q_(queries), msg_(msg) {}

    // Columns each step writes (to copy back into the row by name).
    static const QStringList &outputs(Step step);

    // Days, taxes and tests; run once when the machine is picked.
    DaysOutcome verDias(CollectionData &c, const MachineData &m, const ClientData &client, bool roundTaxes);
    // Gross from the entry and exit counters (plain arithmetic).
    GrossOutcome verBruto(CollectionData &c, const MachineData &m);
    // Gross from up to three entry counters of A and J machines (currency arithmetic).
    void verBrutoJ(CollectionData &c, const MachineData &m);
    // Difference of the money counted against the counters, and the part that moves the hopper.
    void verDifer(CollectionData &c, const MachineData &m, const ClientData &client);
    // Margin (percentage table), operator's and establishment's shares, daily average.
    void verReparto(CollectionData &c, const MachineData &m, const ClientData &client);

private:
    CollectionQueries &q_;
    MessageBox &msg_;
};

} // namespace ravelmon::collections
