/*
 * Exercises the transfer between offices from end to end. An office database, seeded or built by
 * hand, is exported, and the RAVELMON text file it writes is edited byte by byte. The file is then
 * checked and imported into a fresh or shared target database, and the tests compare its rows,
 * counters and refusals. The file helpers sign every edit again with signedAgain, so checks that
 * come after the checksum are still reached. rowsOf and everyRowOf turn tables into sorted text,
 * so two databases compare without their own row numbers. Office always sends and Target always
 * receives, and a plan from checkRavelmonFile must exist before importRavelmonFile runs.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <optional>

#include "app/all_tables.h"
#include "collections/data_export.h"
#include "collections/data_import.h"
#include "collections/ravelmon_file.h"
#include "invoicing/invoice_issuing.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "collections/office_world.h"
#include "support/qt_print.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "support/xlsx_dump.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// Builds a QString from UTF-8 bytes, so expected Spanish texts with accents and the euro sign
// compare exactly as the messages give them.
QString S(const char *s) { return QString::fromUtf8(s); }

using test::From;
using test::To;
using test::run;
using test::seedOffice;

// Names of every transfer table, in the order transferTables gives them; everything ticks them
// all.
QStringList allTables()
{
    QStringList t;
    for (const TransferTable &x : transferTables())
        t << x.table;
    return t;
}

// Choices for a full export of the test period From to To into `folder`, with every table ticked
// and every other choice left at its default.
ExportChoices everything(const QString &folder)
{
    ExportChoices c;
    c.desde = From;
    c.hasta = To;
    c.tables = allTables();
    c.folder = folder;
    return c;
}

// A table's rows as text, without the row numbers each database gives on its own.
QStringList rowsOf(Database &db, const QString &table)
{
    // `table` must be a transfer table: the pointer found here is used without a check.
    const TransferTable *t = findTransferTable(table);
    ExportChoices c;
    // A period wide enough for any test date, so exportQuery still applies its own table rules but
    // no date cuts a row away.
    c.desde = QDate(2000, 1, 1);
    c.hasta = QDate(2100, 1, 1);
    const auto [sql, binds] = exportQuery(db, *t, c);
    // The code relies on the columns coming in the order of the query's select list, so the value
    // at index i belongs to columns[i].
    const std::vector<const Column *> columns = transferColumns(db.schema().get(table));
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->type != ColType::AutoInc && columns[i]->name != QLatin1String("IdCarga")) {
                // typedValue brings the driver's value to the column's type, and ravelmonText
                // writes it as text. The same row then reads alike whether it came from SQLite or
                // MariaDB.
                const QVariant v = typedValue(q.value(int(i)), columns[i]->type);
                fields << columns[i]->name + QLatin1Char('=') + (v.isNull() ? S("<null>") : ravelmonText(v, columns[i]->type));
            }
        rows << fields.join(QLatin1Char('|'));
    }
    // Sorted, so the comparison ignores the order in which each engine returns the rows.
    rows.sort();
    return rows;
}

// Every row of a table, as rowsOf shows them: a record table whole, not only the records the
// period's collections stand on.
QStringList everyRowOf(Database &db, const QString &table)
{
    // Uses the same field rules as rowsOf, but a plain SELECT of every column with no period or
    // scope. Rows the export would leave out show here too.
    const std::vector<const Column *> columns = transferColumns(db.schema().get(table));
    QStringList names;
    for (const Column *c : columns)
        names << db.dialect().quoteName(c->name);
    // Column names are quoted by the database's own dialect, so the statement runs on either
    // engine.
    SqlQuery q(db, S("SELECT %1 FROM %2").arg(names.join(S(", ")), table));
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->type != ColType::AutoInc && columns[i]->name != QLatin1String("IdCarga")) {
                const QVariant v = typedValue(q.value(int(i)), columns[i]->type);
                fields << columns[i]->name + QLatin1Char('=') + (v.isNull() ? S("<null>") : ravelmonText(v, columns[i]->type));
            }
        rows << fields.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Row count of any table by name; the name goes into the SQL as given.
qint64 count(Database &db, const QString &table) { return scalar(db, S("SELECT COUNT(*) FROM ") + table).toLongLong(); }

// Every transfer table's row count, to show that a refused import wrote nothing.
std::vector<qint64> counts(Database &db)
{
    std::vector<qint64> n;
    for (const TransferTable &t : transferTables())
        n.push_back(count(db, t.table));
    // The import log is counted last, after the transfer tables, so an import that gets recorded
    // also shows as a changed count.
    n.push_back(count(db, S("Importaciones")));
    return n;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // EXPECT rather than ASSERT: a file that cannot be opened fails the test, but the helper still
    // returns, with empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT inside a void helper only leaves this helper; the calling test goes on with whatever
    // the file then holds.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The checksum the writer puts in the header: the header's first five lines and the body.
QByteArray signedAgain(const QByteArray &file)
{
    qsizetype signedEnd = 0;
    for (int i = 0; i < 5; ++i)
        signedEnd = file.indexOf('\n', signedEnd) + 1;
    // The body starts right after the "FIN" line. The header lines between the fifth line and FIN
    // are not hashed, and the per-table counts are among them.
    const qsizetype bodyStart = file.indexOf("\nFIN\n") + 5;
    // SHA-256 of those two parts, as lowercase hex: 64 characters, the exact width overwritten
    // below.
    const QByteArray sum = QCryptographicHash::hash(file.left(signedEnd) + file.mid(bodyStart), QCryptographicHash::Sha256).toHex();
    QByteArray out = file;
    // Overwrites the 64 characters that follow "Suma\t" in place, so the file's length and every
    // other byte stay as they were.
    out.replace(out.indexOf("Suma\t") + 5, 64, sum);
    return out;
}

// Changes the body and signs the file again, as a careless (or hostile) tool would.
QByteArray withBody(const QByteArray &file, const std::function<QByteArray(QByteArray)> &change)
{
    // Everything up to and including "FIN\n" is kept as it is; `change` receives only the rows
    // part.
    const qsizetype end = file.indexOf("\nFIN\n") + 5;
    return signedAgain(file.left(end) + change(file.mid(end)));
}

// One field of one row set to `value`, the file signed again: the row of `table` whose line
// starts with "R<TAB>" + `rowStart`. `line` gets the row's line number.
QByteArray withField(const QByteArray &file, const char *table, const QByteArray &rowStart, const char *column,
                     const QByteArray &value, qint64 *line)
{
    QList<QByteArray> lines = file.split('\n');
    // Finds the table by its exact "T<TAB>name" line.
    const qsizetype t = lines.indexOf(QByteArray("T\t") + table);
    EXPECT_GE(t, 0) << table;
    // The line after the table's name lists its columns behind a leading marker field. The index
    // is therefore one less than in that line, counting fields the way a row's are counted after
    // its "R\t".
    const qsizetype at = lines[t + 1].split('\t').indexOf(QByteArray(column)) - 1;
    EXPECT_GE(at, 0) << column;
    // Rows run until the next table's "T<TAB>" line or the end of the file; the first row whose
    // start matches is the one changed.
    for (qsizetype i = t + 2; i < lines.size() && !lines[i].startsWith("T\t"); ++i) {
        if (!lines[i].startsWith("R\t" + rowStart))
            continue;
        QList<QByteArray> fields = lines[i].mid(2).split('\t');
        fields[at] = value;
        lines[i] = "R\t" + fields.join('\t');
        *line = i + 1;
        return signedAgain(lines.join('\n'));
    }
    // With no matching row the test fails, and the file comes back unchanged and not signed again.
    ADD_FAILURE() << "no row " << rowStart.toStdString() << " in " << table;
    return file;
}

// A change to a row's fields, given with the table's column names.
using RowChange = std::function<void(QList<QByteArray> &fields, const QList<QByteArray> &columns)>;

// One field of a row set to `value`.
RowChange setting(const QByteArray &column, const QByteArray &value)
{
    // The column is looked up by name in the table's column line, so a case names a field rather
    // than a position.
    return [=](QList<QByteArray> &fields, const QList<QByteArray> &columns) {
        const qsizetype at = columns.indexOf(column);
        ASSERT_GE(at, 0) << column.toStdString();
        fields[at] = value;
    };
}

// The row of `table` whose line starts with "R<TAB>" + `rowStart` (the first row when empty)
// given again after the table's last row, `change` made to the copy, the header's count of the
// table raised with it and the file signed again.
QByteArray withRowAgain(const QByteArray &file, const QByteArray &table, const QByteArray &rowStart, const RowChange &change = {})
{
    QList<QByteArray> lines = file.split('\n');
    const qsizetype t = lines.indexOf("T\t" + table);
    EXPECT_GE(t, 0) << table.toStdString();
    // Column names without their two-character marker, lined up with a row's fields taken after
    // "R\t".
    const QList<QByteArray> columns = lines[t + 1].mid(2).split('\t');
    qsizetype row = -1, end = t + 2;
    // `end` stops at the first line that is not a row, which is where the copy goes; `row` keeps
    // the first match only. An empty `rowStart` matches the first row.
    for (; end < lines.size() && lines[end].startsWith("R\t"); ++end)
        if (row < 0 && lines[end].startsWith("R\t" + rowStart))
            row = end;
    if (row < 0) {
        ADD_FAILURE() << "no row " << rowStart.toStdString() << " in " << table.toStdString();
        return file;
    }
    QList<QByteArray> fields = lines[row].mid(2).split('\t');
    // Without a change the copy is byte for byte the row it repeats.
    if (change)
        change(fields, columns);
    lines.insert(end, "R\t" + fields.join('\t'));
    for (QByteArray &l : lines)
        if (l.startsWith("Tabla\t" + table + '\t')) {
            const qsizetype at = l.lastIndexOf('\t') + 1;
            // The count after the last tab goes up by one and is padded back to twelve digits:
            // "000000000002" becomes "000000000003".
            l = l.left(at) + QByteArray::number(l.mid(at).toLongLong() + 1).rightJustified(12, '0');
        }
    // The table counts lie outside the hashed lines, but the body changed, so the sum is written
    // again.
    return signedAgain(lines.join('\n'));
}

// A session over a database of its kind: the test's in-memory one, or a shared SQLite file or
// a MariaDB database on the test server. Ana (level 5) works in it.
struct Target {
    test::TestEnv env;
    std::unique_ptr<test::SharedDatabase> shared;
    // With no kind, the session keeps the test environment's own database. With a kind, a fresh
    // shared database of the session's schema becomes the main database and is opened before
    // anyone logs in.
    explicit Target(std::optional<test::SharedDatabase::Kind> kind = {})
    {
        if (kind) {
            shared = std::make_unique<test::SharedDatabase>(*kind, env.session().schema());
            env.session().useMainDatabase(shared->config());
            env.session().openMain();
        }
        // A level-5 user is created and logged in before any check or import runs; the rights test
        // later logs in a second user of its own case's level.
        env.addUser(S("Ana"), 5);
        env.login(S("Ana"));
    }
    Database &db() { return env.db(); }
    Session &s() { return env.session(); }
    // Checks and imports in one call, so a refusal from either step comes out as the same
    // UserError. `addUnknown` says whether clients and machines this database lacks are added.
    ImportResult importAll(const QString &file, bool addUnknown = true)
    {
        return importRavelmonFile(s(), checkRavelmonFile(s(), file), addUnknown);
    }
};

// The sending office: its own test environment, seeded or empty, and a temporary folder that its
// exports are written into and that is removed with it.
struct Office {
    test::TestEnv env;
    QTemporaryDir out;
    // Seeded with the second office's data, or empty.
    explicit Office(bool seeded = true)
    {
        if (seeded)
            seedOffice(env.db());
    }
    // An empty table list asks for a full export into the office's folder; choices that tick
    // tables are used exactly as given.
    QString exportFile(ExportFormat f, ExportChoices c = {})
    {
        // The whole choice is replaced, filters included, whenever no table is ticked.
        if (c.tables.isEmpty())
            c = everything(out.path());
        const ExportResult r = exportData(env.session(), f, c);
        EXPECT_FALSE(r.cancelled);
        // Every export must come out readable and writable by its owner alone, and by no one else.
        EXPECT_EQ(QFileInfo(r.file).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        return r.file;
    }
};

// Names the parameterised instances, so test names read SQLite or MariaDB rather than an index.
std::string kindName(const testing::TestParamInfo<test::SharedDatabase::Kind> &i)
{
    return i.param == test::SharedDatabase::Kind::SqliteFile ? "SQLite" : "MariaDB";
}

// The refusal's text, or what was accepted.
QString refusal(const std::function<void()> &run)
{
    // Only UserError is caught; any other exception still fails the test.
    try {
        run();
    } catch (const UserError &e) {
        return e.message();
    }
    // A text no refusal gives, so callers can tell an accepted run from any message.
    return S("(aceptado)");
}

// An office that invoiced client 00001 of company E1 on 30/11/2026: "00001/2026/1", company
// number "2026/1", a line for machine 0001 (its amounts the invoice's) and the collection of the
// 10th stamped with it.
void invoicedOffice(Database &db)
{
    // Both counters stand at 1, the company's and the client's, matching the numbers the invoice
    // took.
    run(db, "INSERT INTO Empresa (Control, Empresa, Factura) VALUES ('E1', 'EMPRESA UNO', 1)");
    run(db, "INSERT INTO Clientes (Codigo, Local, Empresa, Factura) VALUES ('00001', 'BAR UNO', 'E1', 1)");
    run(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0001', 'B', '00001', 'E1')");
    // The collection's Factura stamp joins the client's invoice number and the company number with
    // '*'.
    run(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, Factura) "
            "VALUES ('2026-11-10', '00001', '0001', 'E1', 100, '00001/2026/1*2026/1')");
    run(db, "INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, RecaudaB, CantiMaqB, TotalB, "
            "FacturaVaria) VALUES ('00001/2026/1', '2026/1', '2026-11-30', '00001', 'BAR UNO', 'E1', 100, 1, 121, 0)");
    run(db, "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local) "
            "VALUES ('00001/2026/1', '2026-11-30', '00001', '0001', 'B', 100, 121)");
}

// The statement's single value as text, for short comparisons of counts and counters.
QString counter(Database &db, const char *sql) { return scalar(db, S(sql)).toString(); }

// A collection the issuing can invoice: a 'B' machine of company E1, half of it the establishment's.
void collectForIssuing(Database &db, const char *fecha, const char *client, const char *machine, int bruto)
{
    // The establishment's and company's halves are worked out in the statement itself from the
    // bound gross.
    run(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Tipo, Empresa, EurBruto, EurLocal, EurEmpresa) "
            "VALUES (:f, :c, :m, 'B', 'E1', :b, :b / 2, :b / 2)",
        {{S(":f"), S(fecha)}, {S(":c"), S(client)}, {S(":m"), S(machine)}, {S(":b"), bruto}});
}

// The issuing of company E1 for the month of `fecha`, its invoices dated `fecha`, saved. Empty
// when saved; otherwise what the issuing said.
QString issueMonth(test::TestEnv &env, const QDate &fecha)
{
    // A new issuing object for each call, used in the order begin, prepare with the choice, then
    // save.
    invoicing::InvoiceIssuing hub(env.session());
    hub.begin();
    invoicing::IssuingChoice c;
    // Example: a fecha of 2026-12-31 issues from 2026-12-01 to 2026-12-31, with every invoice
    // dated the 31st.
    c.desde = QDate(fecha.year(), fecha.month(), 1);
    c.hasta = c.fechaFra = fecha;
    c.empresa = S("E1");
    // A refused preparation returns the environment's last message, the text the user would see.
    if (!hub.prepare(c))
        return env.msg().last();
    // refusal catches save's UserError; its placeholder for an accepted run is turned back into an
    // empty string here.
    const QString saved = refusal([&] { hub.save(); });
    return saved == S("(aceptado)") ? QString() : saved;
}

} // namespace

// Runs each case once per shared database kind; the server kind is skipped when no test server
// answers.
class RavelmonRoundTrip : public testing::TestWithParam<test::SharedDatabase::Kind> {};

TEST_P(RavelmonRoundTrip, AnExportImportedIntoAnEmptyDatabaseGivesTheSameRowsOnceOnly)
{
    if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server";
    Office office;
    const QString file = office.exportFile(ExportFormat::Ravelmon);
    // The name carries the creation moment from the test clock, 13/12/2026 10:00:00, the same
    // moment the header's Creado line holds.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(S("RAVELMON13122026_100000"))) << file.toStdString();

    Target target(GetParam());
    Database &db = target.db();

    const auto empty = counts(db);   // a new database has its warehouse clients
    const ImportPlan plan = checkRavelmonFile(target.s(), file);
    EXPECT_EQ(plan.header.installation, S("DELEGACION-2"));
    EXPECT_EQ(plan.header.from, From);
    // The second client's name holds a real tab, backslash and newline; the plan gives it back
    // with those characters as the database would hold them.
    EXPECT_EQ(plan.unknownClients, (QStringList{S("00007  BAR SIETE"), S("00120  CAFE\tTAB \\ Y\nLINEA")}));
    EXPECT_EQ(plan.unknownMachines, (QStringList{S("0001  MOD1"), S("0002  MOD2")}));
    // What they point to and this database lacks; the models come with the file.
    EXPECT_EQ(plan.dangling, (QStringList{S("Cliente 00007  BAR SIETE: empresa E1, zona NORTE, recaudador LUIS"),
                                          S("Cliente 00120  CAFE\tTAB \\ Y\nLINEA: empresa E1, zona SUR, recaudador ANA"),
                                          S("Máquina 0001  MOD1: empresa E1"), S("Máquina 0002  MOD2: empresa E1")}));
    // All four collections in the file need a client or machine this database lacks.
    EXPECT_EQ(plan.table(S("Recauda"))->inFile, 4);
    EXPECT_EQ(plan.table(S("Recauda"))->needsUnknown, 4);
    EXPECT_EQ(plan.conflictCount, 0);
    EXPECT_EQ(counts(db), empty) << "checking writes nothing";

    // Without the new clients and machines nothing that needs them goes in.
    target.env.clock().set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    // With addUnknown false the missing clients and machines are not added, so every row that
    // rests on them is left out.
    const ImportResult without = importRavelmonFile(target.s(), plan, false);
    EXPECT_EQ(count(db, S("Recauda")), 0);
    EXPECT_EQ(count(db, S("Modelos")), 2);   // records that need nobody do
    EXPECT_EQ(count(db, S("Facturas")) + count(db, S("Lineas")), 0);
    EXPECT_GT(without.leftOut, 0);

    // A new plan, checked against the database as the first, partial import left it.
    const ImportPlan again = checkRavelmonFile(target.s(), file);
    // The refusal at the end names 09:05, this import's moment. The partial import at 09:00, which
    // left rows out, is not the one on record.
    target.env.clock().set(QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
    const ImportResult r = importRavelmonFile(target.s(), again, true);
    EXPECT_EQ(r.leftOut, 0);
    EXPECT_EQ(r.conflicts, 0);
    // Recauda is compared only for November 2026, the exported period. Every other table must
    // match whole, since "." keeps any non-empty row.
    for (const TransferTable &t : transferTables())
        EXPECT_EQ(rowsOf(db, t.table), rowsOf(office.env.db(), t.table).filter(QRegularExpression(
                                           t.table == QLatin1String("Recauda") ? S("Fecha=2026-11") : S("."))))
            << t.table.toStdString();
    // Balances walked: the second loan's row carries both loans.
    EXPECT_EQ(parties::lastBalance(db, parties::LedgerKind::Prestamos, S("00007")), Money::fromInt(70));
    // The hopper mirror points at this database's copy of its voucher.
    EXPECT_EQ(scalar(db, S("SELECT c.Concepto FROM Hopper h JOIN CargasMaq c ON c.Id = h.IdCarga")).toString(), S("CARGA"));

    // The same file again: refused, nothing added.
    const auto before = counts(db);
    // Checking alone refuses a file already imported, before any import is tried.
    EXPECT_TRUE(refusal([&] { checkRavelmonFile(target.s(), file); })
                    .startsWith(S("Este fichero ya se importó el 14/12/2026 a las 09:05:00 (usuario Ana)")));
    EXPECT_EQ(counts(db), before);
}

INSTANTIATE_TEST_SUITE_P(Databases, RavelmonRoundTrip,
                         testing::Values(test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server), kindName);

TEST(RavelmonImport, RefusedFilesNameTheirFaultAndWriteNothing)
{
    Office office;
    const QString good = office.exportFile(ExportFormat::Ravelmon);
    const QByteArray bytes = readAll(good);
    // Each call replaces inside a fresh copy of the good bytes, so no case sees another case's
    // edit.
    auto header = [&](const char *from, const char *to) { return QByteArray(bytes).replace(from, to); };
    // Each case builds its file on demand from the good export and gives the start of the refusal
    // it must get.
    struct Case {
        const char *name;
        // Header edits made without signedAgain are caught by the checksum, and those signed again
        // reach the value checks. The row count edit needs no new sum: the Tabla lines are not
        // among the hashed ones.
        std::function<QByteArray()> file;
        const char *message;   // start of the refusal
    } cases[] = {
        {"cut after a line", [&] { return bytes.left(bytes.lastIndexOf('\n', bytes.size() - 2) + 1); }, "El fichero está incompleto: tiene menos filas"},
        {"cut inside a line", [&] { return bytes.left(bytes.size() - 3); }, "El fichero está incompleto: se corta en la línea"},
        {"cut after a table's name", [&] { return bytes.left(bytes.indexOf("T\tRecauda\n") + 10); },
         "El fichero está incompleto: se corta en la línea 48."},
        {"an altered byte",
         [&] {
             // The first B of "BAR SIETE" becomes a C. The file is not signed again, so only the
             // checksum can tell.
             QByteArray b = bytes;
             b[b.indexOf("BAR SIETE")] = 'C';
             return b;
         },
         "El fichero está dañado o ha sido modificado"},
        {"another version", [&] { return header("RAVELMON\t2\n", "RAVELMON\t7\n"); },
         "El fichero es de la versión 7 del formato RAVELMON y este programa lee la versión 2."},
        {"the version before", [&] { return header("RAVELMON\t2\n", "RAVELMON\t1\n"); },
         "El fichero es de la versión 1 del formato RAVELMON y este programa lee la versión 2."},
        {"not a RAVELMON file", [] { return QByteArray("Fecha;Cliente\n"); }, "El fichero malo.rvm no es un fichero RAVELMON."},
        {"not a RAVELMON file without a line end", [] { return QByteArray("PK\x03\x04"); }, "El fichero malo.rvm no es un fichero RAVELMON."},
        {"an empty file", [] { return QByteArray(); },
         "El fichero malo.rvm está vacío: no trae nada que importar. Vuelva a copiarlo o a exportarlo."},
        {"cut inside the header", [&] { return bytes.left(bytes.indexOf("\nPeriodo\t") + 1); },
         "El fichero está incompleto: acaba en la línea 3, dentro de la cabecera. Vuelva a copiarlo o a exportarlo."},
        // The header is signed with the body: changed by hand, the checksum tells.
        {"the company changed", [&] { return header("\nEmpresa\t", "\nEmpresa\tOTRA "); }, "El fichero está dañado o ha sido modificado"},
        {"the installation changed", [&] { return header("ID\tDELEGACION-2", "ID\tDELEGACION-3"); }, "El fichero está dañado o ha sido modificado"},
        {"the period changed", [&] { return header("2026-11-30", "2026-12-31"); }, "El fichero está dañado o ha sido modificado"},
        // Signed again, its values are still checked.
        {"an installation with an escape sequence", [&] { return signedAgain(header("ID\tDELEGACION-2", "ID\t\x1b[2J")); },
         "Fichero RAVELMON no válido, línea 2: el campo ID de la cabecera lleva un carácter de control (código 27)."},
        {"a company name too long", [&] { return signedAgain(header("\nEmpresa\t", "\nEmpresa\t" + QByteArray(61, 'X'))); },
         "Fichero RAVELMON no válido, línea 3: el campo Empresa de la cabecera tiene 61 caracteres y admite 60."},
        {"a period to the end of time", [&] { return signedAgain(header("\t2026-11-30\n", "\t9999-12-31\n")); },
         "Fichero RAVELMON no válido, línea 4: el campo Periodo (hasta) de la cabecera no es una fecha del 01/01/1900 al 31/12/2099."},
        {"a period that ends before it starts", [&] { return signedAgain(header("\t2026-11-30\n", "\t2026-10-30\n")); },
         "Fichero RAVELMON no válido, línea 4: el periodo de la cabecera acaba antes de empezar."},
        {"a creation that is no date", [&] { return signedAgain(header("Creado\t2026-12-13 10:00:00", "Creado\tayer")); },
         "Fichero RAVELMON no válido, línea 5: la fecha de creación de la cabecera no es válida."},
        {"a row count that is no number", [&] { return header("Tabla\tClientes\t000000000002", "Tabla\tClientes\t2"); },
         "Fichero RAVELMON no válido, línea 6: el número de filas de la tabla no es válido."},
        {"an unknown column",
         [&] { return withBody(bytes, [](QByteArray b) { return b.replace("\tEurBruto\t", "\tEurBrutos\t"); }); },
         "Fichero RAVELMON no válido, línea 49: la tabla Recauda no tiene el campo EurBrutos."},
        {"a table out of its order",
         [&] { return withBody(bytes, [](QByteArray b) { return b.replace("T\tRecauda\n", "T\tClientes\n"); }); },
         "Fichero RAVELMON no válido, línea 49: la tabla Clientes está repetida o fuera de su orden."},
        {"a too long value",
         [&] { return withBody(bytes, [](QByteArray b) { return b.replace("R\t2026-11-02\t00007\t", "R\t2026-11-02\t000077\t"); }); },
         "Fichero RAVELMON no válido, línea 50, campo CodLocal de la tabla Recauda: tiene 6 caracteres y el campo admite 5."},
        {"a date that is not one",
         [&] { return withBody(bytes, [](QByteArray b) { return b.replace("R\t2026-11-02\t", "R\t2026-11-32\t"); }); },
         "Fichero RAVELMON no válido, línea 50, campo Fecha de la tabla Recauda: «2026-11-32» no es un valor de tipo fecha"},
    };
    // Every case writes over the same path; files refused before their header is read are named
    // malo.rvm in the messages.
    const QString bad = office.out.filePath(S("malo.rvm"));
    Target target;   // each refusal leaves it as it was
    for (const Case &c : cases) {
        writeAll(bad, c.file());
        const auto before = counts(target.db());
        const QString message = refusal([&] { target.importAll(bad); });
        // startsWith, because the messages go on with advice the cases need not spell out.
        EXPECT_TRUE(message.startsWith(S(c.message))) << c.name << ": " << message.toStdString();
        EXPECT_EQ(counts(target.db()), before) << c.name;
    }
}

// Values another office's file may carry that no collection, invoice or record can hold.
TEST(RavelmonImport, HostileValuesAreRefusedNamingTheirLineAndField)
{
    Office office;
    const QByteArray bytes = readAll(office.exportFile(ExportFormat::Ravelmon));
    // Row starts that pick the collection of 02/11/2026 for client 00007, and client 00007's own
    // record.
    const QByteArray collection = "2026-11-02\t00007\t", client = "00007\t";
    // Each case changes one field and signs the file again. The full refusal it expects is built
    // from the line withField reports, the column, the table and `why`.
    struct Case {
        const char *name;
        const char *table;
        QByteArray row;
        const char *column;
        QByteArray value;
        const char *why;
    } cases[] = {
        {"an amount the layout allows", "Recauda", collection, "EurBruto", "100000000000000.0000",
         "«100000000000000.0000» está fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)"},
        {"a gross of minus five million", "Recauda", collection, "EurBruto", "-5000000.0000",
         "«-5000000.0000» está fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)"},
        {"days by the hundred trillion", "Recauda", collection, "Dias", "1e+20",
         "«1e+20» está fuera de lo admitido para días (de 0 a 36.600)"},
        {"a counter of infinity", "Recauda", collection, "Entrada", "inf", "«inf» no es un valor de tipo número"},
        {"a counter not a number", "Recauda", collection, "Salida", "nan", "«nan» no es un valor de tipo número"},
        {"a counter of 1e308", "Recauda", collection, "Entrada", "1e+308",
         "«1e+308» está fuera de lo admitido para un número (menos de 1.000.000.000.000.000 en valor absoluto)"},
        {"an operator's share beyond the whole", "Recauda", collection, "Margen", "5050",
         "«5050» está fuera de lo admitido para porcentajes (de 0 a 100)"},
        {"a date at the end of time", "Recauda", collection, "CtrAcc2", "9999-12-31",
         "«9999-12-31» está fuera de lo admitido para fechas (del 01/01/1900 al 31/12/2099)"},
        {"a NUL in a name", "Clientes", client, "Local", QByteArray("BAR\0SIETE", 9), "lleva un carácter nulo"},
        {"an escape sequence", "Clientes", client, "Local", "\x1b[31mBAR SIETE", "lleva un carácter de control (código 27)"},
        {"not UTF-8", "Recauda", collection, "Factura", "F-001\xff", "no está en UTF-8 (¿guardado en otra codificación?)"},
        {"a name saved in Latin-1 ending in an accented letter", "Clientes", client, "Local", "LA CORU\xd1",
         "no está en UTF-8 (¿guardado en otra codificación?)"},
        {"a C1 control character", "Clientes", client, "Local", "BAR\xc2\x9b" "31mSIETE", "lleva un carácter de control (código 155)"},
        {"a backslash that escapes nothing", "Clientes", client, "Local", "BAR\\qSIETE",
         "lleva una barra invertida que no escapa nada («\\q»)"},
    };
    const QString bad = office.out.filePath(S("malo.rvm"));
    Target target;   // each refusal leaves it as it was
    for (const Case &c : cases) {
        qint64 line = 0;
        writeAll(bad, withField(bytes, c.table, c.row, c.column, c.value, &line));
        const auto before = counts(target.db());
        // The whole message is compared, including its closing "No se importa nada.".
        EXPECT_EQ(refusal([&] { target.importAll(bad); }),
                  S("Fichero RAVELMON no válido, línea %1, campo %2 de la tabla %3: %4. No se importa nada.")
                      .arg(line)
                      .arg(S(c.column), S(c.table), S(c.why)))
            << c.name;
        EXPECT_EQ(counts(target.db()), before) << c.name;
    }
}

TEST(RavelmonImport, ARowHereWithOtherContentIsAConflictListedWithBothValuesAndTheFileStaysUnrecorded)
{
    Office office;
    Target target;
    // The target holds the sender's seed, so every row of the file is present here unless it is
    // changed below.
    seedOffice(target.db());
    // Only the gross of the collection of 02/11/2026 differs: 1 here against 120,50 in the file.
    run(target.db(), "UPDATE Recauda SET EurBruto = 1 WHERE Fecha = '2026-11-02'");
    // Records here are this office's own: another phone is no conflict.
    run(target.db(), "UPDATE Clientes SET Telefono = '900' WHERE Codigo = '00007'");
    // One new collection in the sender; everything else is the same here.
    run(office.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES ('2026-11-20', '00007', '0001', 5)");
    const QString file = office.exportFile(ExportFormat::Ravelmon);

    const ImportPlan plan = checkRavelmonFile(target.s(), file);
    // For Recauda the expectations add up to five collections in the file: three present, one in
    // conflict, and the new one of the 20th to add.
    EXPECT_EQ(plan.presentCollections, 3);
    // Present collections are listed as date, client and machine; the one of 03/11/2026 comes
    // first.
    EXPECT_EQ(plan.presentCollectionList.front(), S("03/11/2026  00120  0002"));
    EXPECT_EQ(plan.conflictList, QStringList{S("Recaudaciones 02/11/2026 00007 0001: Bruto aquí 1,00 €, en el fichero 120,50 €")});
    EXPECT_EQ(plan.table(S("Recauda"))->conflicts, 1);
    // Both clients count as present, although one of them has another phone here.
    EXPECT_EQ(plan.table(S("Clientes"))->present, 2);
    EXPECT_EQ(plan.table(S("Facturas"))->present, 1);
    EXPECT_EQ(plan.unknownClients, QStringList{});
    // With addUnknown false only the collection of the 20th is added; its client and machine are
    // here already.
    EXPECT_EQ(plan.rowsToAdd(false), 1);
    const ImportResult r = importRavelmonFile(target.s(), plan, false);
    EXPECT_EQ(r.total(), 1);
    EXPECT_EQ(r.conflicts, 1);
    // The conflicting row keeps this database's value of 1.
    EXPECT_EQ(scalar(target.db(), S("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-11-02'")).toDouble(), 1.0);
    // No loan is added or doubled.
    EXPECT_EQ(count(target.db(), S("Prestamos")), 3);
    EXPECT_EQ(count(target.db(), S("Recauda")), 6);
    // Not taken as imported: the same file can be checked again, the conflict still listed.
    EXPECT_EQ(count(target.db(), S("Importaciones")), 0);
    EXPECT_EQ(checkRavelmonFile(target.s(), file).conflictList, plan.conflictList);
}

// A row in every table the import writes: the office's seed leaves some ledgers empty. Each
// row is of client 00007 or its machine 0001, dated in the period, every required field filled.
void rowInEveryTable(Database &db)
{
    // Only empty tables get a row, so seeded tables keep exactly their seed.
    for (const TransferTable &t : transferTables()) {
        if (count(db, t.table) > 0)
            continue;
        QVariantMap values;
        // An empty column name is ignored; that is how a table without a scope, client, machine or
        // date column shows up.
        const auto set = [&](const QString &column, const QVariant &v) {
            if (!column.isEmpty())
                values.insert(column, v);
        };
        set(t.scopeColumn, t.scope == TransferTable::Scope::Machines ? S("0001") : S("00007"));
        set(t.clientColumn, S("00007"));
        set(t.machineColumn, S("0001"));
        set(t.dateColumn, QDate(2026, 11, 12));
        // The remaining columns are filled by rule. Amounts always get 7, and required fields get
        // X, the date or 1 by type. Optional fields that are not amounts stay unset.
        for (const Column &c : db.schema().get(t.table).columns()) {
            if (values.contains(c.name) || c.type == ColType::AutoInc)
                continue;
            if (c.type == ColType::Money)
                set(c.name, 7);
            else if (c.required)
                set(c.name, c.isText() ? QVariant(S("X")) : c.type == ColType::Date ? QVariant(QDate(2026, 11, 12)) : QVariant(1));
        }
        QStringList names, marks;
        QVariantMap binds;
        // Marks :v0, :v1 and so on follow the map's key order, each bound to its own value.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            names << db.dialect().quoteName(it.key());
            marks << S(":v%1").arg(marks.size());
            binds.insert(marks.back(), it.value());
        }
        execute(db, S("INSERT INTO %1 (%2) VALUES (%3)").arg(t.table, names.join(S(", ")), marks.join(S(", "))), binds);
    }
}

// Other contents for a copy of a row: one field of what the record holds (not of its name, not
// a row number) changed, an amount first, else a number, else a text.
RowChange otherContents(const TableDef &def)
{
    return [&def](QList<QByteArray> &fields, const QList<QByteArray> &columns) {
        // Columns that identify the record are never touched, so the copy is still the same record
        // with other contents.
        const QStringList identity = recordColumns(def);
        // Kinds are tried in turn: amounts, then integers or floats, then texts. Only the first
        // matching column of the first kind found is changed.
        for (const std::vector<ColType> &kinds : {std::vector{ColType::Money}, std::vector{ColType::Integer, ColType::Float},
                                                 std::vector{ColType::Text}}) {
            for (qsizetype i = 0; i < columns.size(); ++i) {
                const Column &c = *def.column(QString::fromLatin1(columns[i]));
                if (identity.contains(c.name) || std::find(kinds.begin(), kinds.end(), c.type) == kinds.end())
                    continue;
                QByteArray &f = fields[i];
                // A field of "\N" or nothing is treated as empty and starts from 0.
                const bool empty = f == "\\N" || f.isEmpty();
                if (c.type == ColType::Text) {
                    // A text becomes Z, or Y if it already was Z, so it always differs.
                    f = f == "Z" ? "Y" : "Z";
                } else {
                    QString why;
                    // The value is parsed the way the import reads it, then one is added. An
                    // amount of 7 becomes 8, a count of 1 becomes 2.
                    const QVariant v = empty ? QVariant(0) : *ravelmonValue(QString::fromUtf8(f), c, &why);
                    f = ravelmonText(c.type == ColType::Money ? QVariant::fromValue(Money::fromDb(v) + Money::fromInt(1))
                                                              : QVariant(v.toDouble() + 1),
                                     c.type)
                            .toUtf8();
                }
                return;
            }
        }
        // Reached only when no amount, number or text column is left outside the record's
        // identity.
        ADD_FAILURE() << "nothing to change in " << def.name().toStdString();
    };
}

// `rows` is `all` but one row, the running balances aside (a ledger's row missing moves those after it).
bool allButOne(QStringList rows, QStringList all)
{
    static const QRegularExpression balance(S("\\|Saldo=[^|]*"));
    for (QStringList *list : {&rows, &all})
        list->replaceInStrings(balance, QString());
    // Exactly one row fewer, and every row of `all` is taken off `rows` once. If `rows` then ends
    // empty, the single missing row is the only difference.
    if (rows.size() + 1 != all.size())
        return false;
    for (const QString &r : all)
        rows.removeOne(r);
    return rows.isEmpty();
}

// In every table the import writes, the first row given again after the table's last one:
// alike, the record is taken once, as if the file gave it once; with other contents, the file
// contradicts itself on it and no copy is written, the first neither, whatever else it brings.
TEST(RavelmonImport, ARecordGivenTwiceIsTakenOnceAlikeAndNeverWithOtherContents)
{
    Office office;
    // Every transfer table gets at least one row, so each table can be tested with a repeated
    // record.
    rowInEveryTable(office.env.db());
    const QByteArray bytes = readAll(office.exportFile(ExportFormat::Ravelmon));
    const QString file = office.out.filePath(S("repetido.rvm"));

    // The file as written, into an empty database: what each file below must give, or all but the record.
    writeAll(file, bytes);
    // The baseline: the unchanged file imported into a fresh database, with no conflict and
    // nothing left out.
    Target clean;
    const ImportPlan cleanPlan = checkRavelmonFile(clean.s(), file);
    const ImportResult cleanResult = importRavelmonFile(clean.s(), cleanPlan, true);
    ASSERT_EQ(cleanResult.conflicts + cleanResult.leftOut, 0);
    for (const TransferTable &t : transferTables()) {
        SCOPED_TRACE(t.table.toStdString());
        ASSERT_GT(cleanPlan.table(t.table)->inFile, 0) << "a table without rows in the file";
        const TableDef &def = office.env.db().schema().get(t.table);
        const QByteArray table = t.table.toLatin1();

        // An exact copy of the table's first row.
        writeAll(file, withRowAgain(bytes, table, ""));
        Target alike;
        const ImportPlan plan = checkRavelmonFile(alike.s(), file);
        EXPECT_EQ(plan.conflictCount, 0) << plan.conflictList.join(S("\n")).toStdString();
        EXPECT_EQ(plan.rowsToAdd(true), cleanPlan.rowsToAdd(true));
        // The copy counts as present, since it meets the record the first row brings.
        EXPECT_EQ(plan.table(t.table)->present, cleanPlan.table(t.table)->present + 1);
        EXPECT_EQ(plan.unknownClients, cleanPlan.unknownClients);
        const ImportResult r = importRavelmonFile(alike.s(), plan, true);
        EXPECT_EQ(r.total(), cleanResult.total());
        EXPECT_EQ(r.conflicts + r.leftOut, 0);
        for (const TransferTable &other : transferTables())
            EXPECT_EQ(everyRowOf(alike.db(), other.table), everyRowOf(clean.db(), other.table)) << other.table.toStdString();
        EXPECT_EQ(count(alike.db(), S("Importaciones")), 1);

        // A copy of the first row with one field of its contents changed.
        writeAll(file, withRowAgain(bytes, table, "", otherContents(def)));
        Target differ;
        const ImportPlan faulty = checkRavelmonFile(differ.s(), file);
        // The record is listed once, as a fault of the file, and never as differing from this
        // database.
        EXPECT_EQ(faulty.conflicts(ConflictKind::FileFault).count, 1) << faulty.conflictList.join(S("\n")).toStdString();
        EXPECT_EQ(faulty.conflicts(ConflictKind::Differs).count, 0);
        const ImportResult f = importRavelmonFile(differ.s(), faulty, true);
        // At least two, because both copies are counted when the import runs.
        EXPECT_GE(f.conflictsByKind[size_t(ConflictKind::FileFault)], 2);
        EXPECT_EQ(count(differ.db(), S("Importaciones")), 0);
        // The record is missing, neither of its copies written.
        EXPECT_TRUE(allButOne(everyRowOf(differ.db(), t.table), everyRowOf(clean.db(), t.table)))
            << everyRowOf(differ.db(), t.table).join(S("\n")).toStdString();
    }
}

// A file that gives one collection three times, twice with a gross of 80 and once of 99: a fault
// of the file, listed once with both values, whatever is here; no copy is written.
TEST(RavelmonImport, ACollectionGivenAgainWithAnotherGrossIsAFaultOfTheFileWhateverIsHere)
{
    Office office;
    // Row start of the collection of 02/11/2026, client 00007, machine 0001.
    const QByteArray collection = "2026-11-02\t00007\t0001\t";
    qint64 line = 0;
    // Its gross is first set to 80 in place.
    QByteArray bytes = withField(readAll(office.exportFile(ExportFormat::Ravelmon)), "Recauda", collection, "EurBruto", "80.0000", &line);
    // The inner call adds a copy with 99 and the outer call another copy of the first row, still
    // at 80. The file now holds three rows: 80, 99 and 80.
    bytes = withRowAgain(withRowAgain(bytes, "Recauda", collection, setting("EurBruto", "99.0000")), "Recauda", collection);
    const QString file = office.out.filePath(S("tres.rvm"));
    writeAll(file, bytes);
    const QStringList fault{S("Recaudaciones 02/11/2026 00007 0001: aparece 3 veces en el fichero, con contenido distinto "
                              "(Bruto 80,00 € y 99,00 €)")};
    // Runs once into an empty database, and once into one seeded like the sender, where this
    // collection holds 120,50.
    for (const bool here : {false, true}) {
        SCOPED_TRACE(here ? "the collection here, with a gross of 120,50" : "an empty database");
        Target target;
        if (here)
            seedOffice(target.db());
        const QStringList before = everyRowOf(target.db(), S("Recauda"));
        const ImportPlan plan = checkRavelmonFile(target.s(), file);
        EXPECT_EQ(plan.conflicts(ConflictKind::FileFault).list, fault);
        EXPECT_EQ(plan.conflictList, fault);
        // All three copies count as conflicts, in the plan and again at import.
        EXPECT_EQ(plan.table(S("Recauda"))->conflicts, 3);
        const ImportResult r = importRavelmonFile(target.s(), plan, true);
        EXPECT_EQ(r.conflictsByKind[size_t(ConflictKind::FileFault)], 3);
        // No copy is written: the seeded gross stays at 120.5, and an empty database gets no
        // collection on that day.
        EXPECT_EQ(columnTexts(target.db(), S("SELECT EurBruto FROM Recauda WHERE Fecha = '2026-11-02'")),
                  here ? QStringList{S("120.5")} : QStringList{});
        // Into an empty database, the file's three other collections get in.
        EXPECT_EQ(count(target.db(), S("Recauda")), here ? before.size() : 3);
        EXPECT_EQ(count(target.db(), S("Importaciones")), 0);
    }
}

class RavelmonInvoices : public testing::TestWithParam<test::SharedDatabase::Kind> {};

// Every office numbers its own series the same way: another office's "00001/2026/1" is never
// this office's, and nothing of it joins this office's invoice.
TEST_P(RavelmonInvoices, AnotherOfficesInvoiceOfTheSameNumberIsAConflictAndNothingOfItIsWritten)
{
    if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server";
    struct Case {
        const char *name;
        std::vector<const char *> change;   // in the sending office, after its invoice
        const char *conflict;               // the invoice's line among the conflicts; empty: none
    } cases[] = {
        {"the same invoice", {}, ""},
        {"other amounts", {"UPDATE Facturas SET TotalB = 99"},
         "Factura 00001/2026/1 (cliente 00001): aquí del 30/11/2026 por 121,00 €, en el fichero del 30/11/2026 por 99,00 €; "
         "difiere en Total B"},
        {"another client name", {"UPDATE Facturas SET NomCliente = 'BAR UNO SL'"},
         "Factura 00001/2026/1 (cliente 00001): aquí del 30/11/2026 por 121,00 €, en el fichero del 30/11/2026 por 121,00 €; "
         "difiere en Nombre del cliente"},
        {"another line", {"UPDATE Lineas SET Bruto = 90"},
         "Factura 00001/2026/1 (cliente 00001): aquí del 30/11/2026 por 121,00 €, en el fichero del 30/11/2026 por 121,00 €; "
         "difieren sus líneas (1 aquí, 1 en el fichero)"},
        {"one line more",
         {"INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto) VALUES ('00001/2026/1', '2026-11-30', '00001', '0002', 'B', 5)"},
         "Factura 00001/2026/1 (cliente 00001): aquí del 30/11/2026 por 121,00 €, en el fichero del 30/11/2026 por 121,00 €; "
         "difieren sus líneas (1 aquí, 2 en el fichero)"},
        {"its company number taken here",
         {"UPDATE Facturas SET NumFra = '00001/2026/7'", "UPDATE Lineas SET Factura = '00001/2026/7'",
          "UPDATE Recauda SET Factura = '00001/2026/7*2026/1'"},
         "Factura 00001/2026/7 (cliente 00001): su número 2026/1 de la empresa E1 lo lleva aquí la factura 00001/2026/1; "
         "aquí del 30/11/2026 por 121,00 €, en el fichero del 30/11/2026 por 121,00 €"},
    };
    Target here(GetParam());   // a server's database is slow to make: one for all the cases
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new, unseeded sender for each case, holding the same invoice as this office before the
        // case's change.
        Office there(false);
        invoicedOffice(there.env.db());
        // A later collection of the other office, stamped with its invoice.
        run(there.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, Factura) "
                            "VALUES ('2026-11-20', '00001', '0001', 'E1', 50, '00001/2026/1*2026/1')");
        for (const char *sql : c.change)
            run(there.env.db(), sql);
        const QString file = there.exportFile(ExportFormat::Ravelmon);

        // This office is reset before each case: transfer tables, companies and the import log are
        // emptied, then the same invoiced office is built again.
        for (const TransferTable &t : transferTables())
            execute(here.db(), S("DELETE FROM ") + t.table);
        run(here.db(), "DELETE FROM Empresa");
        run(here.db(), "DELETE FROM Importaciones");
        invoicedOffice(here.db());
        // Snapshots taken before the import, compared after it.
        const QStringList invoices = rowsOf(here.db(), S("Facturas")), lines = rowsOf(here.db(), S("Lineas"));
        const ImportPlan plan = checkRavelmonFile(here.s(), file);
        const ImportResult r = importRavelmonFile(here.s(), plan, true);

        // An empty conflict text marks the case where the file's invoice is exactly this office's
        // own.
        const bool same = QByteArray(c.conflict).isEmpty();
        EXPECT_TRUE(same || plan.conflictList.contains(S(c.conflict))) << plan.conflictList.join(S("\n")).toStdString();
        // The invoice counts as present only when it is alike.
        EXPECT_EQ(plan.table(S("Facturas"))->present, same ? 1 : 0);
        // When they differ, every line of the sender's invoice is a conflict: one line in each
        // case but the added line, which has two.
        EXPECT_EQ(plan.table(S("Lineas"))->conflicts, same ? 0 : qint64(rowsOf(there.env.db(), S("Lineas")).size()));
        // This office's invoice as it was, its lines their own, its collections their own.
        EXPECT_EQ(rowsOf(here.db(), S("Facturas")), invoices);
        EXPECT_EQ(rowsOf(here.db(), S("Lineas")), lines);
        // When alike, the sender's later collection joins, stamped, for 2; otherwise only this
        // office's own collection carries the stamp.
        EXPECT_EQ(counter(here.db(), "SELECT COUNT(*) FROM Recauda WHERE Factura = '00001/2026/1*2026/1'"), same ? S("2") : S("1"));
        // Neither the client's counter nor the company's moves from 1, whatever the file brings.
        EXPECT_EQ(counter(here.db(), "SELECT Factura FROM Clientes WHERE Codigo = '00001'") + S(" ")
                      + counter(here.db(), "SELECT Factura FROM Empresa WHERE Control = 'E1'"),
                  S("1 1"));
        // Only a file taken whole is recorded.
        EXPECT_EQ(r.conflicts == 0, same) << r.conflicts;
        EXPECT_EQ(count(here.db(), S("Importaciones")), same ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, RavelmonInvoices,
                         testing::Values(test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server), kindName);

// Two offices issue for company E1; one takes the other's invoices, then issues again.
TEST(RavelmonImport, AfterImportingInvoicesTheIssuingContinuesEverySeries)
{
    // Each issuing must save without any message.
    auto issue = [](test::TestEnv &env, const QDate &fecha) { EXPECT_EQ(issueMonth(env, fecha), QString()); };
    const auto collect = collectForIssuing;
    const QDate nov30(2026, 11, 30), dec31(2026, 12, 31);

    // The other office: clients 00001 and 00002 -> "00001/2026/1" (2026/1), "00002/2026/1" (2026/2).
    Office there(false);
    // Both offices start the company counter at 0; the issuing below brings the sender's to 2.
    run(there.env.db(), "INSERT INTO Empresa (Control, Empresa, CIF, Factura) VALUES ('E1', 'EMPRESA UNO', 'B1', 0)");
    run(there.env.db(), "INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR UNO', 'E1'), ('00002', 'BAR DOS', 'E1')");
    run(there.env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0011', 'B', '00001', 'E1'), ('0012', 'B', '00002', 'E1')");
    collect(there.env.db(), "2026-11-12", "00001", "0011", 80);
    collect(there.env.db(), "2026-11-12", "00002", "0012", 60);
    issue(there.env, nov30);
    // The sender's two invoices, one per client, take company numbers 2026/1 and 2026/2 in client
    // order.
    ASSERT_EQ(columnTexts(there.env.db(), S("SELECT NumFra || ' ' || FacturaEmp FROM Facturas ORDER BY NumFra")),
              (QStringList{S("00001/2026/1 2026/1"), S("00002/2026/1 2026/2")}));
    const QString file = there.exportFile(ExportFormat::Ravelmon);

    // This office: client 00001 -> its own "00001/2026/1" (2026/1); 00002 never invoiced here.
    Target here;
    run(here.db(), "INSERT INTO Empresa (Control, Empresa, CIF, Factura) VALUES ('E1', 'EMPRESA UNO', 'B1', 0)");
    run(here.db(), "INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR UNO', 'E1'), ('00002', 'BAR DOS', 'E1')");
    run(here.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0001', 'B', '00001', 'E1')");
    collect(here.db(), "2026-11-10", "00001", "0001", 100);
    issue(here.env, nov30);
    const QStringList ours = rowsOf(here.db(), S("Facturas"));

    // The sender's invoice for client 00002 is new here; its invoice for 00001 clashes with this
    // office's own.
    const ImportResult r = here.importAll(file);
    EXPECT_EQ(r.conflicts, 3);   // the invoice, its line, its collection
    // The import raises the counters to the numbers of the invoices it took: client 00002 to 1 and
    // company E1 to 2.
    EXPECT_EQ(r.counters, (QStringList{S("cliente 00002: 1"), S("empresa E1: 2")}));
    EXPECT_EQ(rowsOf(here.db(), S("Facturas")).filter(S("00001/2026/1")), ours);
    EXPECT_EQ(rowsOf(here.db(), S("Facturas")).filter(S("00002/2026/1")), rowsOf(there.env.db(), S("Facturas")).filter(S("00002/2026/1")));
    // This office's invoice keeps its single line.
    EXPECT_EQ(counter(here.db(), "SELECT COUNT(*) FROM Lineas WHERE Factura = '00001/2026/1'"), S("1"));

    // The next issuing goes on from both offices' numbers: nothing repeats.
    collect(here.db(), "2026-12-05", "00001", "0001", 10);
    collect(here.db(), "2026-12-05", "00002", "0012", 20);
    // In December the company numbers go on from 2 to 3 and 4, and each client's series goes from
    // 1 to 2.
    issue(here.env, dec31);
    EXPECT_EQ(columnTexts(here.db(), S("SELECT NumFra || ' ' || FacturaEmp FROM Facturas WHERE Fecha = '2026-12-31' ORDER BY NumFra")),
              (QStringList{S("00001/2026/2 2026/3"), S("00002/2026/2 2026/4")}));
    // Both duplicate counts must be zero, which reads as "00" when the two are joined.
    EXPECT_EQ(counter(here.db(), "SELECT COUNT(*) FROM (SELECT NumFra FROM Facturas GROUP BY NumFra HAVING COUNT(*) > 1) x")
                  + counter(here.db(), "SELECT COUNT(*) FROM (SELECT FacturaEmp FROM Facturas GROUP BY Control, FacturaEmp HAVING COUNT(*) > 1) x"),
              S("00"));
}

// This office: invoicedOffice (client 00001's "00001/2026/1", company number 2026/1, machine
// 0001) and clients 00002 and 00003 of E1, never invoiced here, with machines 0002 and 0003.
void officeHere(Database &db)
{
    invoicedOffice(db);
    run(db, "INSERT INTO Clientes (Codigo, Local, Empresa, Factura) VALUES ('00002', 'BAR DOS', 'E1', 0), ('00003', 'BAR TRES', 'E1', 0)");
    run(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0002', 'B', '00002', 'E1'), ('0003', 'B', '00003', 'E1')");
}

// The other office: the same clients 00002 and 00003, its invoice "00003/2026/1" (company number
// 2026/5: it numbered four before) with its line for machine 0003 and the collection it bills
// stamped, and an uninvoiced collection of client 00002.
void officeThere(Database &db)
{
    run(db, "INSERT INTO Empresa (Control, Empresa, Factura) VALUES ('E1', 'EMPRESA UNO', 5)");
    run(db, "INSERT INTO Clientes (Codigo, Local, Empresa, Factura) VALUES ('00002', 'BAR DOS', 'E1', 0), ('00003', 'BAR TRES', 'E1', 1)");
    run(db, "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0002', 'B', '00002', 'E1'), ('0003', 'B', '00003', 'E1')");
    run(db, "INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, RecaudaB, CantiMaqB, TotalB, "
            "FacturaVaria) VALUES ('00003/2026/1', '2026/5', '2026-11-30', '00003', 'BAR TRES', 'E1', 200, 1, 100, 0)");
    run(db, "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local) "
            "VALUES ('00003/2026/1', '2026-11-30', '00003', '0003', 'B', 200, 100)");
    run(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, EurLocal, Factura) "
            "VALUES ('2026-11-10', '00003', '0003', 'E1', 200, 100, '00003/2026/1*2026/5')");
    run(db, "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto) VALUES ('2026-11-12', '00002', '0002', 'E1', 80)");
}

// Each row of a statement as its values joined by `separator` (no "||": a server reads it as OR).
QStringList rowTexts(Database &db, const char *sql, QChar separator = QLatin1Char(' '))
{
    QStringList out;
    SqlQuery q(db, S(sql));
    q.exec();
    while (q.next()) {
        QStringList values;
        // Every column of the result, in select order, as text.
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(separator);
    }
    return out;
}

// The invoice counters of this office: "00001:1 00002:0 00003:0 E1:1".
QString countersHere(Database &db)
{
    // COALESCE shows a missing counter as 0. Clients come first, ordered by code, then companies,
    // ordered by control.
    return (rowTexts(db, "SELECT Codigo, COALESCE(Factura, 0) FROM Clientes ORDER BY Codigo", QLatin1Char(':'))
            + rowTexts(db, "SELECT Control, COALESCE(Factura, 0) FROM Empresa ORDER BY Control", QLatin1Char(':')))
        .join(QLatin1Char(' '));
}

// Every row of `before` is in `after`, as it was: this office's own rows stay as they were.
bool keptWhole(const QStringList &before, const QStringList &after)
{
    // Containment only: rows added afterwards do not matter, and a row given twice in `before`
    // needs just one match.
    for (const QString &row : before)
        if (!after.contains(row))
            return false;
    return true;
}

class RavelmonFilesBetweenOffices : public testing::TestWithParam<test::SharedDatabase::Kind> {};

// Files of the other office, each signed as the sender signs, against this office's invoices,
// collections and counters; then this office issues again.
TEST_P(RavelmonFilesBetweenOffices, AnInvoiceACounterOrATextOutOfLineNeverGetsIn)
{
    const bool server = GetParam() == test::SharedDatabase::Kind::Server;
    if (server && !test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server";
    // Taken means recorded with no conflict. Conflict means a plan listing the text, with nothing
    // recorded. Refused means the check or the import throws and no count moves.
    enum class Outcome { Taken, Conflict, Refused };
    // The file as it arrives: one field of one row changed, `line` set to its line.
    using Change = std::function<QByteArray(const QByteArray &, qint64 *line)>;
    // Wraps withField so a case can state its edit; the changed row's line comes back through
    // `line` for the refusal's %1.
    const auto field = [](const char *table, const char *row, const char *column, const QByteArray &value) -> Change {
        return [=](const QByteArray &file, qint64 *line) { return withField(file, table, row, column, value, line); };
    };
    struct Case {
        const char *name;
        std::vector<const char *> sender;   // the other office's changes before it exports
        Change file;                        // the file's change after, signed again; empty: none
        Outcome outcome;
        const char *text;       // the refusal ("%1": the line), or a conflict listed
        const char *counters;   // this office's counters after the import
        const char *issuing;    // what the issuing after it says; empty: it continues every series
        // Cases left false here run on the SQLite file only.
        bool onServer;
        // A statement, and the text Money shows for its value after the import, such as "1,00" in
        // the case with leading zeros.
        std::pair<const char *, const char *> stored = {};   // an amount read after the import, as shown
        // The rows each table gains ("Recauda 1"), every other table as it was; null: not compared.
        const char *added = nullptr;
        bool importedFirst = false;   // the file as it was written is imported before this one
    } cases[] = {
        {"the file as it was written", {}, {}, Outcome::Taken, "", "00001:1 00002:0 00003:1 E1:5", "", true},
        // Numbers the issuing could never continue.
        {"a company number at the top of a 64-bit number", {"UPDATE Recauda SET Factura = NULL"},
         field("Facturas", "00003/2026/1", "FacturaEmp", "2026/9223372036854775807"), Outcome::Refused,
         "Fichero RAVELMON no válido, línea %1, campo FacturaEmp de la tabla Facturas: «2026/9223372036854775807» es un número "
         "de factura que la emisión no podría continuar: la numeración llega hasta el 999.999. No se importa nada.",
         "00001:1 00002:0 00003:0 E1:1", "", true},
        {"a client's number beyond the last", {}, field("Facturas", "00003/2026/1", "NumFra", "00003/2026/999999999999999999"),
         Outcome::Refused,
         "Fichero RAVELMON no válido, línea %1, campo NumFra de la tabla Facturas: «00003/2026/999999999999999999» es un número "
         "de factura que la emisión no podría continuar: la numeración llega hasta el 999.999. No se importa nada.",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        {"a client's counter beyond the last", {}, field("Clientes", "00002", "Factura", "1000000"), Outcome::Refused,
         "Fichero RAVELMON no válido, línea %1, campo Factura de la tabla Clientes: «1000000» está fuera de lo admitido para el "
         "contador de facturas (de 0 a 999.999). No se importa nada.",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        {"the company's last number",
         {"UPDATE Facturas SET FacturaEmp = '2026/999999'", "UPDATE Recauda SET Factura = '00003/2026/1*2026/999999' WHERE CodLocal = '00003'"},
         {}, Outcome::Taken, "", "00001:1 00002:0 00003:1 E1:999999",
         "No se puede emitir la factura: el campo «Factura» de la empresa E1 (Configuración de Empresa) va por el número 999.999 "
         "y la numeración de facturas llega hasta el 999.999, no admite otro. No se ha preparado ninguna factura.",
         true},
        // An invoice whose lines do not make it.
        {"an invoice without its lines", {"DELETE FROM Lineas"}, {}, Outcome::Conflict,
         "Factura 00003/2026/1 (cliente 00003): sus líneas no dan sus importes: Recaudación B en la factura 200,00 €, según sus "
         "líneas 0,00 €; Total B en la factura 100,00 €, según sus líneas 0,00 €; Máquinas B en la factura 1, según sus líneas 0",
         "00001:1 00002:0 00003:0 E1:1", "", true},
        {"a line's amount changed", {}, field("Lineas", "", "Bruto", "120.0000"), Outcome::Conflict,
         "Factura 00003/2026/1 (cliente 00003): sus líneas no dan sus importes: Recaudación B en la factura 200,00 €, según sus "
         "líneas 120,00 €",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        {"its lines moved to another date", {}, field("Lineas", "", "Fecha", "2026-11-29"), Outcome::Conflict,
         "Factura 00003/2026/1 (cliente 00003): sus líneas no dan sus importes: Recaudación B en la factura 200,00 €, según sus "
         "líneas 0,00 €; Total B en la factura 100,00 €, según sus líneas 0,00 €; Máquinas B en la factura 1, según sus líneas 0",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        {"a sundry invoice with lines", {"UPDATE Facturas SET FacturaVaria = 1"}, {}, Outcome::Conflict,
         "Factura 00003/2026/1 (cliente 00003): es una factura varia y trae 1 línea", "00001:1 00002:0 00003:0 E1:1", "", false},
        // Stamps of another client, company number or machine.
        {"client 00002's collection stamped with this office's invoice of the same machine",
         {"INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0001', 'B', '00002', 'E1')",
          "UPDATE Recauda SET Maquina = '0001', Factura = '00001/2026/1*2026/1' WHERE CodLocal = '00002'"},
         {}, Outcome::Conflict, "Recaudaciones 12/11/2026 00002 0001: lleva la factura 00001/2026/1, que aquí es del cliente 00001",
         "00001:1 00002:0 00003:1 E1:5", "", true},
        {"client 00002's collection stamped with the file's invoice of client 00003",
         {"UPDATE Recauda SET Factura = '00003/2026/1*2026/5' WHERE CodLocal = '00002'"}, {}, Outcome::Conflict,
         "Recaudaciones 12/11/2026 00002 0002: lleva la factura 00003/2026/1, que en el fichero es del cliente 00003",
         "00001:1 00002:0 00003:1 E1:5", "", false},
        {"a stamp with another company number",
         {"UPDATE Recauda SET Factura = '00003/2026/1*2026/4' WHERE CodLocal = '00003'"}, {}, Outcome::Conflict,
         "Recaudaciones 10/11/2026 00003 0003: lleva la factura 00003/2026/1 con el número de empresa 2026/4, que en el "
         "fichero tiene el número de empresa 2026/5",
         "00001:1 00002:0 00003:1 E1:5", "", false},
        {"a stamp of an invoice that bills another machine",
         {"INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0004', 'B', '00003', 'E1')",
          "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, Factura) "
          "VALUES ('2026-11-11', '00003', '0004', 'E1', 55, '00003/2026/1*2026/5')"},
         {}, Outcome::Conflict,
         "Recaudaciones 11/11/2026 00003 0004: lleva la factura 00003/2026/1, que en el fichero no factura la máquina 0004",
         "00001:1 00002:0 00003:1 E1:5", "", false},
        {"a stamp of an invoice neither here nor in the file",
         {"UPDATE Recauda SET Factura = '00002/2026/1*2026/7' WHERE CodLocal = '00002'"}, {}, Outcome::Conflict,
         "Recaudaciones 12/11/2026 00002 0002: lleva la factura 00002/2026/1, que no está ni aquí ni en el fichero",
         "00001:1 00002:0 00003:1 E1:5", "", true},
        // Texts in another encoding or with a terminal's commands.
        {"a name in Latin-1 ending in an accented letter", {}, field("Clientes", "00003", "Local", "CAF\xc9"), Outcome::Refused,
         "Fichero RAVELMON no válido, línea %1, campo Local de la tabla Clientes: no está en UTF-8 (¿guardado en otra "
         "codificación?). No se importa nada.",
         "00001:1 00002:0 00003:0 E1:1", "", true},
        {"a name with a C1 control", {}, field("Clientes", "00003", "Local", "BAR\xc2\x9bTRES"), Outcome::Refused,
         "Fichero RAVELMON no válido, línea %1, campo Local de la tabla Clientes: lleva un carácter de control (código 155). "
         "No se importa nada.",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        // What a user can act on.
        {"an empty file", {}, [](const QByteArray &, qint64 *) { return QByteArray(); }, Outcome::Refused,
         "El fichero otra.rvm está vacío: no trae nada que importar. Vuelva a copiarlo o a exportarlo.",
         "00001:1 00002:0 00003:0 E1:1", "", false},
        {"copied with Windows line ends", {}, [](const QByteArray &file, qint64 *) { return QByteArray(file).replace("\n", "\r\n"); },
         Outcome::Taken, "", "00001:1 00002:0 00003:1 E1:5", "", true},
        {"an amount with leading zeros", {}, field("Recauda", "2026-11-12", "EurBruto", "00000001.0000"), Outcome::Taken, "",
         "00001:1 00002:0 00003:1 E1:5", "", false, {"SELECT EurBruto FROM Recauda WHERE CodLocal = '00002'", "1,00"}},
        // Invoices the issuing never makes: nothing of them gets in, their collections wait.
        // A record given twice alike is one record; with other contents the file contradicts itself.
        {"an invoice twice alike in the file", {},
         [](const QByteArray &file, qint64 *) { return withRowAgain(file, "Facturas", "00003/2026/1\t"); }, Outcome::Taken, "",
         "00001:1 00002:0 00003:1 E1:5", "", true},
        {"an invoice twice in the file with other contents", {},
         [](const QByteArray &file, qint64 *) { return withRowAgain(file, "Facturas", "00003/2026/1\t", setting("TotalB", "99.0000")); },
         Outcome::Conflict, "Factura 00003/2026/1 (cliente 00003): viene repetida en el fichero", "00001:1 00002:0 00003:0 E1:1", "",
         true, {}, "Recauda 1"},
        {"two invoices of one company number",
         {"INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, RecaudaB, CantiMaqB, TotalB, "
          "FacturaVaria) VALUES ('00002/2026/1', '2026/5', '2026-11-30', '00002', 'BAR DOS', 'E1', 80, 1, 40, 0)",
          "INSERT INTO Lineas (Factura, Fecha, Cli, Maquina, Tipo, Bruto, Local) "
          "VALUES ('00002/2026/1', '2026-11-30', '00002', '0002', 'B', 80, 40)",
          "UPDATE Recauda SET Factura = '00002/2026/1*2026/5' WHERE CodLocal = '00002'"},
         {}, Outcome::Conflict,
         "Factura 00003/2026/1 (cliente 00003): su número 2026/5 de la empresa E1 viene repetido en el fichero",
         "00001:1 00002:0 00003:0 E1:1", "", false, {}, ""},
        {"an invoice numbered in another client's series",
         {"UPDATE Facturas SET NumFra = '00002/2026/1'", "UPDATE Lineas SET Factura = '00002/2026/1'",
          "UPDATE Recauda SET Factura = '00002/2026/1*2026/5' WHERE CodLocal = '00003'"},
         {}, Outcome::Conflict,
         "Factura 00002/2026/1 (cliente 00003): su número es de la serie del cliente 00002 y la factura es del cliente 00003: "
         "la emisión numera cada factura en la serie de su cliente",
         "00001:1 00002:0 00003:0 E1:1", "", true, {}, "Recauda 1"},
        {"a sundry invoice numbered in another company's series", {"DELETE FROM Lineas"},
         [](const QByteArray &file, qint64 *line) {
             // Three edits to the same invoice row, each signed again: sundry, without a client,
             // and numbered in series E2. `line` ends as that row's line. The sender has already
             // deleted its lines.
             QByteArray f = withField(file, "Facturas", "00003/2026/1", "FacturaVaria", "1", line);
             f = withField(f, "Facturas", "00003/2026/1", "CodLocal", "", line);
             return withField(f, "Facturas", "00003/2026/1", "NumFra", "E2/2026/1", line);
         },
         Outcome::Conflict,
         "Factura E2/2026/1: su número es de la serie E2 y la factura, sin cliente, es de la empresa E1: la emisión la numera "
         "en la serie de su empresa",
         "00001:1 00002:0 00003:0 E1:1", "", false, {}, "Recauda 1"},
        // A copy of a file imported before is told as what it is, not as imported.
        {"an altered copy of a file imported before", {},
         [](const QByteArray &file, qint64 *) { return QByteArray(file).replace("BAR TRES", "BAR TREZ"); }, Outcome::Refused,
         "El fichero está dañado o ha sido modificado: su suma de comprobación no coincide. No se importa nada.",
         "00001:1 00002:0 00003:1 E1:5", "", true, {}, "", true},
        {"a cut copy of a file imported before", {},
         [](const QByteArray &file, qint64 *) { return file.left(file.indexOf('\n', file.indexOf("R\t2026-11-10\t")) + 1); },
         Outcome::Refused,
         "El fichero está incompleto: tiene menos filas de las que indica su cabecera. Vuelva a copiarlo o a exportarlo.",
         "00001:1 00002:0 00003:1 E1:5", "", false, {}, "", true},
    };
    Target here(GetParam());   // a server's database is slow to make: one for all the cases
    for (const Case &c : cases) {
        // Cases not marked onServer are skipped on the server.
        if (server && !c.onServer)
            continue;
        SCOPED_TRACE(c.name);
        Office there(false);
        officeThere(there.env.db());
        for (const char *sql : c.sender)
            run(there.env.db(), sql);
        // The file as written stays beside its changed copy, otra.rvm; some cases import it first.
        const QString written = there.exportFile(ExportFormat::Ravelmon);
        qint64 line = 0;
        const QString file = there.out.filePath(S("otra.rvm"));
        // Without a change, the copy is byte for byte the written file.
        writeAll(file, c.file ? c.file(readAll(written), &line) : readAll(written));

        // Reset to this office's starting state, the same for every case.
        for (const TransferTable &t : transferTables())
            execute(here.db(), S("DELETE FROM ") + t.table);
        run(here.db(), "DELETE FROM Empresa");
        run(here.db(), "DELETE FROM Importaciones");
        officeHere(here.db());
        // For copies of a file imported before: the written file goes in first and must be
        // recorded.
        if (c.importedFirst) {
            here.importAll(written);
            ASSERT_EQ(count(here.db(), S("Importaciones")), 1);
        }
        // Snapshots are taken after any first import, so only the tested file's effects are
        // compared.
        const auto before = counts(here.db());
        std::vector<QStringList> tablesBefore;
        for (const TransferTable &t : transferTables())
            tablesBefore.push_back(everyRowOf(here.db(), t.table));
        const QStringList invoices = rowsOf(here.db(), S("Facturas")), lines = rowsOf(here.db(), S("Lineas"));
        const QStringList collections = rowsOf(here.db(), S("Recauda"));

        // The plan stays empty when the check refuses, which tells a refusal of the check apart
        // from one of the import.
        std::optional<ImportPlan> plan;
        // Check and import run inside one refusal, so a UserError from either becomes the text.
        const QString refused = refusal([&] {
            plan = checkRavelmonFile(here.s(), file);
            importRavelmonFile(here.s(), *plan, true);
        });
        switch (c.outcome) {
        case Outcome::Refused:
            // %1 takes the line of the edited row; texts without a %1 compare as they are.
            EXPECT_EQ(refused.toStdString(), S(c.text).arg(line).toStdString());
            EXPECT_EQ(counts(here.db()), before);
            break;
        case Outcome::Conflict:
            ASSERT_TRUE(plan) << refused.toStdString();
            EXPECT_TRUE(plan->conflictList.contains(S(c.text))) << plan->conflictList.join(S("\n")).toStdString();
            EXPECT_EQ(count(here.db(), S("Importaciones")), 0);
            break;
        case Outcome::Taken:
            ASSERT_TRUE(plan) << refused.toStdString();
            EXPECT_EQ(plan->conflictList, QStringList{});
            EXPECT_EQ(count(here.db(), S("Importaciones")), 1);
            // The other office's invoice is there exactly once.
            EXPECT_EQ(rowsOf(here.db(), S("Facturas")).filter(S("00003/2026/1")).size(), 1);
            break;
        }
        if (c.stored.first) {
            EXPECT_EQ(Money::fromDb(scalar(here.db(), S(c.stored.first))).toString().toStdString(), c.stored.second);
        }
        // Lists every table whose row count changed, with how many rows it gained; each table must
        // still hold all the rows it had before.
        if (c.added) {
            QStringList added;
            for (size_t i = 0; i < transferTables().size(); ++i) {
                const QString table = transferTables()[i].table;
                const QStringList after = everyRowOf(here.db(), table);
                EXPECT_TRUE(keptWhole(tablesBefore[i], after)) << table.toStdString();
                if (after.size() != tablesBefore[i].size())
                    added << S("%1 %2").arg(table).arg(after.size() - tablesBefore[i].size());
            }
            // An empty expectation means no table gained any row.
            EXPECT_EQ(added.join(S(", ")).toStdString(), c.added);
        }
        // This office's own invoices, lines, collections stay as they were; its counters move only
        // for invoices taken.
        EXPECT_TRUE(keptWhole(invoices, rowsOf(here.db(), S("Facturas"))));
        EXPECT_TRUE(keptWhole(lines, rowsOf(here.db(), S("Lineas"))));
        EXPECT_TRUE(keptWhole(collections, rowsOf(here.db(), S("Recauda"))));
        // Counters as countersHere formats them, such as "00001:1 00002:0 00003:1 E1:5" once the
        // file is taken.
        EXPECT_EQ(countersHere(here.db()).toStdString(), c.counters);
        // In a conflict over an invoice, none of its rows get in. In a conflict over a collection,
        // the file's invoice and its line still do, which is two rows more.
        if (c.outcome == Outcome::Conflict) {
            EXPECT_EQ(count(here.db(), S("Facturas")) + count(here.db(), S("Lineas")),
                      qint64(invoices.size() + lines.size()) + (QByteArray(c.text).startsWith("Factura ") ? 0 : 2));
        }

        // The issuing goes on after both offices' numbers, or says which counter cannot.
        const QString countersBefore = countersHere(here.db());
        // One December collection per client, each on that client's own machine.
        collectForIssuing(here.db(), "2026-12-05", "00001", "0001", 10);
        collectForIssuing(here.db(), "2026-12-05", "00002", "0002", 20);
        collectForIssuing(here.db(), "2026-12-05", "00003", "0003", 30);
        EXPECT_EQ(issueMonth(here.env, QDate(2026, 12, 31)).toStdString(), c.issuing);
        QStringList expected;
        // If the issuing goes on, each client's counter goes up by one. Company numbers run on in
        // client order from the company counter plus one. From "00001:1 00002:0 00003:1 E1:5" this
        // gives 00001/2026/2 2026/6, 00002/2026/1 2026/7 and 00003/2026/2 2026/8.
        if (QByteArray(c.issuing).isEmpty()) {
            const QStringList counters = countersBefore.split(QLatin1Char(' '));
            // The last entry is taken as the company's, since countersHere lists companies after
            // clients.
            qlonglong company = counters.last().section(QLatin1Char(':'), 1).toLongLong();
            // i + 1 < size keeps the company's entry out of the client loop.
            for (qsizetype i = 0; i + 1 < counters.size(); ++i) {
                const QString client = counters[i].section(QLatin1Char(':'), 0, 0);
                expected << S("%1/2026/%2 2026/%3").arg(client).arg(counters[i].section(QLatin1Char(':'), 1).toLongLong() + 1).arg(++company);
            }
        }
        // When the issuing refuses, no invoice dated 31/12/2026 may exist at all.
        EXPECT_EQ(rowTexts(here.db(), "SELECT NumFra, FacturaEmp FROM Facturas WHERE Fecha = '2026-12-31' ORDER BY NumFra")
                      .join(S(", ")).toStdString(),
                  expected.join(S(", ")).toStdString());
        // No invoice number and no company number within a company may appear twice.
        EXPECT_EQ(counter(here.db(), "SELECT COUNT(*) FROM (SELECT NumFra FROM Facturas GROUP BY NumFra HAVING COUNT(*) > 1) x")
                      + counter(here.db(), "SELECT COUNT(*) FROM (SELECT FacturaEmp FROM Facturas GROUP BY Control, FacturaEmp HAVING COUNT(*) > 1) x"),
                  S("00"));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, RavelmonFilesBetweenOffices,
                         testing::Values(test::SharedDatabase::Kind::SqliteFile, test::SharedDatabase::Kind::Server), kindName);

// A collection that names an invoice the file does not carry: the invoice of that number here
// must bill its machine, else the collection is another office's.
TEST(RavelmonImport, ACollectionStampedWithAnInvoiceHereThatBillsAnotherMachineIsAConflict)
{
    Office there(false);
    invoicedOffice(there.env.db());
    // A second machine of client 00001, absent from the invoice's only line.
    run(there.env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa) VALUES ('0002', 'B', '00001', 'E1')");
    // Two collections stamped with the same invoice, one on machine 0002 and one on machine 0001.
    run(there.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, EurBruto, Factura) VALUES "
                        "('2026-11-20', '00001', '0002', 'E1', 50, '00001/2026/1*2026/1'), "
                        "('2026-11-21', '00001', '0001', 'E1', 70, '00001/2026/1*2026/1')");
    // The export leaves invoices and lines out, so the stamp can only be checked against the
    // invoice held here.
    ExportChoices c = everything(there.out.path());
    c.tables.removeAll(S("Facturas"));
    c.tables.removeAll(S("Lineas"));
    const QString file = there.exportFile(ExportFormat::Ravelmon, c);

    Target here;
    // Here the same invoice, billing machine 0001 only.
    invoicedOffice(here.db());
    const ImportPlan plan = checkRavelmonFile(here.s(), file);
    // Only machine 0002's collection conflicts; the collection of the 10th is here alike.
    EXPECT_EQ(plan.conflictList,
              QStringList{S("Recaudaciones 20/11/2026 00001 0002: lleva la factura 00001/2026/1, que aquí es otra factura sin la máquina 0002")});
    importRavelmonFile(here.s(), plan, true);
    // The stamp ends on this office's collection of the 10th and the file's of the 21st, not on
    // that of the 20th.
    EXPECT_EQ(columnTexts(here.db(), S("SELECT Fecha || ' ' || Maquina FROM Recauda WHERE Factura = '00001/2026/1*2026/1' ORDER BY Fecha")),
              (QStringList{S("2026-11-10 0001"), S("2026-11-21 0001")}));
}

// Nobody is stopped from importing or exporting unless the rights say so; then the work itself
// refuses, whatever window or code path reached it.
TEST(RavelmonImport, TheImportAndTheExportsFollowTheirRightsWhenTheyRun)
{
    Office office;
    const QString file = office.exportFile(ExportFormat::Ravelmon);
    const QString refused = S("Usuario no autorizado para este proceso");
    // The cases show the first rights level governs the check and the second the import; `checks`
    // and `imports` say which of them the user may run.
    struct Case {
        const char *name;
        std::optional<int> ex1, ex2;   // the import's rights row; none: no row
        int level;
        bool checks, imports;
    } cases[] = {
        {"no rights row", std::nullopt, std::nullopt, 0, true, true},
        {"reserved to level 3, a level-0 user", 3, 3, 0, false, false},
        {"reserved to level 3, a level-3 user", 3, 3, 3, true, true},
        {"only modifying reserved", 0, 3, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        // The plan is made by the level-5 user before any rights row exists, so the import can
        // then be tried on its own.
        const ImportPlan plan = checkRavelmonFile(target.s(), file);   // as Ana, of level 5
        if (c.ex1)
            target.env.setRight(ImportProcess, c.ex1, c.ex2);
        // A second user of the case's level takes over the session.
        target.env.addUser(S("Pepe"), c.level);
        target.env.login(S("Pepe"));
        const auto before = counts(target.db());
        EXPECT_EQ(refusal([&] { checkRavelmonFile(target.s(), file); }) == refused, !c.checks);
        EXPECT_EQ(refusal([&] { importRavelmonFile(target.s(), plan, true); }) == refused, !c.imports);
        // Rows change exactly when the import is allowed.
        EXPECT_EQ(counts(target.db()) != before, c.imports);
    }
    // Each export has its own process: the transfer file reserved, the workbook still open.
    office.env.setRight(exportProcess(ExportFormat::Ravelmon), 3, 3);
    EXPECT_EQ(refusal([&] { office.exportFile(ExportFormat::Ravelmon); }), refused);
    // Still only the export made at the start of the test, so the refused export wrote nothing.
    EXPECT_EQ(QDir(office.out.path()).entryList(QDir::Files).size(), 1);   // the first one only
    EXPECT_TRUE(office.exportFile(ExportFormat::Excel).endsWith(S(".xlsx")));
}

TEST(DataExport, ACancelLeavesNoFileAndNothingImported)
{
    Office office;
    // 1200 collections spread over 28 days from From, each on its own machine from 1000 to 2199,
    // so the work is long enough to stop part way.
    for (int i = 0; i < 1200; ++i)
        run(office.env.db(), "INSERT INTO Recauda (Fecha, CodLocal, Maquina, EurBruto) VALUES (:f, '00007', :m, 1)",
            {{S(":f"), From.addDays(i % 28)}, {S(":m"), QStringLiteral("%1").arg(1000 + i)}});
    // Answers true while fewer than 500 are done and false from then on; every format below
    // reports that as a cancel.
    auto cancelAfterFirst = [](qint64 done, qint64) { return done < 500; };
    for (ExportFormat f : {ExportFormat::Excel, ExportFormat::ExcelOlder, ExportFormat::Ravelmon}) {
        const ExportResult r = exportData(office.env.session(), f, everything(office.out.path()), cancelAfterFirst);
        EXPECT_TRUE(r.cancelled) << int(f);
        // The folder stays empty, not even a partial file left behind.
        EXPECT_EQ(QDir(office.out.path()).entryList(QDir::Files), QStringList{}) << int(f);
    }
    // A full export this time, then an import stopped the same way.
    const QString file = office.exportFile(ExportFormat::Ravelmon);
    Target target;
    const ImportPlan plan = checkRavelmonFile(target.s(), file);
    const ImportResult r = importRavelmonFile(target.s(), plan, true, cancelAfterFirst);
    EXPECT_TRUE(r.cancelled);
    // Compared with a brand new environment: the cancelled import leaves nothing, the import log
    // included.
    EXPECT_EQ(counts(target.db()), counts(test::TestEnv().db()));   // as new
}

TEST(DataExport, FiltersChooseTheCollectionsAndWhatTheyStandOn)
{
    Office office;
    // Each case states only the tables it cares about; other tables' counts are not checked.
    struct Case {
        const char *name;
        std::function<void(ExportChoices &)> set;
        std::vector<std::pair<const char *, qint64>> rows;   // table, rows written
    } cases[] = {
        {"whole period", [](ExportChoices &) {}, {{"Clientes", 2}, {"Recauda", 4}, {"Prestamos", 3}, {"Lineas", 1}}},
        {"one client", [](ExportChoices &c) { c.clientes = {S("00120")}; },
         {{"Clientes", 1}, {"Titulares", 1}, {"MAQUINAS", 1}, {"Recauda", 2}, {"Prestamos", 0}, {"Vales", 1}, {"Hopper", 1}}},
        {"zone and collector", [](ExportChoices &c) { c.zona = S("NORTE"); c.recaudador = S("LUIS"); },
         {{"Modelos", 1}, {"Recauda", 2}, {"Averias", 1}, {"Facturas", 0}}},
        {"a machine", [](ExportChoices &c) { c.maquina = S("0002"); }, {{"Recauda", 2}, {"CargasMaq", 1}, {"Instala", 0}}},
        {"a company with nothing", [](ExportChoices &c) { c.empresa = S("OTRA"); }, {{"Clientes", 0}, {"Recauda", 0}}},
        {"the first days", [](ExportChoices &c) { c.hasta = QDate(2026, 11, 5); }, {{"Recauda", 2}, {"Prestamos", 2}}},
    };
    for (const Case &c : cases) {
        ExportChoices choices = everything(office.out.path());
        c.set(choices);
        const ExportResult r = exportData(office.env.session(), ExportFormat::Ravelmon, choices);
        for (const auto &[table, rows] : c.rows) {
            // A table missing from the export's counts fails the case, so even tables with zero
            // rows must be reported.
            auto it = std::find_if(r.counts.begin(), r.counts.end(), [&](const auto &p) { return p.first == S(table); });
            ASSERT_NE(it, r.counts.end()) << c.name << " " << table;
            EXPECT_EQ(it->second, rows) << c.name << " " << table;
        }
        // Each case's file is removed before the next export.
        QFile::remove(r.file);
    }
}

TEST(DataExport, ChoicesThatCannotRunAreRefusedInSpanish)
{
    Office office;
    struct Case {
        const char *name;
        std::function<void(ExportChoices &)> set;
        const char *message;
    } cases[] = {
        {"dates crossed", [](ExportChoices &c) { std::swap(c.desde, c.hasta); }, "La fecha Desde no puede ser posterior a la fecha Hasta."},
        {"a period past what an import reads", [](ExportChoices &c) { c.hasta = QDate(2100, 1, 1); },
         "El periodo de un fichero RAVELMON ha de quedar entre el 01/01/1900 y el 31/12/2099, las fechas que lee una importación."},
        {"a period before it", [](ExportChoices &c) { c.desde = QDate(1899, 12, 31); },
         "El periodo de un fichero RAVELMON ha de quedar entre el 01/01/1900 y el 31/12/2099, las fechas que lee una importación."},
        {"no table", [](ExportChoices &c) { c.tables.clear(); }, "Marque al menos una tabla para exportar."},
        {"no folder", [](ExportChoices &c) { c.folder.clear(); }, "No se puede usar la carpeta  para la exportación."},
        {"invoices without their lines", [](ExportChoices &c) { c.tables.removeAll(S("Lineas")); },
         "Las facturas viajan con sus líneas: marque «Facturas» y «Líneas de facturas» juntas, o ninguna de las dos."},
        {"lines without their invoices", [](ExportChoices &c) { c.tables = QStringList{S("Recauda"), S("Lineas")}; },
         "Las facturas viajan con sus líneas: marque «Facturas» y «Líneas de facturas» juntas, o ninguna de las dos."},
    };
    for (const Case &c : cases) {
        ExportChoices choices = everything(office.out.path());
        c.set(choices);
        // Messages are compared whole; with no folder, the empty name leaves two spaces together.
        EXPECT_EQ(refusal([&] { exportData(office.env.session(), ExportFormat::Ravelmon, choices); }), S(c.message)) << c.name;
    }
    // The workbooks carry whatever tables the user ticks.
    ExportChoices lines = everything(office.out.path());
    lines.tables = QStringList{S("Lineas")};
    // The pairing rule for invoices and lines holds only for the transfer file.
    EXPECT_FALSE(exportData(office.env.session(), ExportFormat::Excel, lines).file.isEmpty());
}

// The workbook as an office suite reads it back (openpyxl).
TEST(DataExport, TheWorkbookHasCaptionsFrozenFilteredAndTypedCells)
{
    Office office;
    const QString file = office.exportFile(ExportFormat::Excel);
    // Named from the creation moment, like the transfer file.
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(S("Datos13122026_100000.xlsx"))) << file.toStdString();
    // Prints one line per check: the sheet names, the freeze and filter, the first four captions,
    // five Recaudaciones cells with type, value and format, and one client name.
    const char *script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("|".join(wb.sheetnames))
ws = wb["Recaudaciones"]
print(ws.freeze_panes, ws.auto_filter.ref)
print("|".join(str(c.value) for c in ws[1][:4]))
for cell in (ws["A2"], ws["B2"], ws["D2"], ws["P2"], ws["P5"]):
    print(type(cell.value).__name__, repr(cell.value), cell.number_format)
c = wb["Clientes"]
print(repr(c["B3"].value))
)";
    // Debian's python has the module; another python may come first in PATH.
    const QString python = QFileInfo::exists(S("/usr/bin/python3")) ? S("/usr/bin/python3") : S("python3");
    QProcess p;
    p.start(python, {S("-c"), S(script), file});
    // Allows the interpreter up to a minute.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), S("Clientes|Titulares|Modelos|Máquinas|Facturas|Líneas de facturas|Recaudaciones|"
                                "Instalaciones|Préstamos|Préstamos recuperables|Préstamos perdidos|Vales|Vales de carga|"
                                "Gastos de máquinas|Cargas de máquinas|Cambios de monedas|Hopper|Averías"));
    // Panes are frozen below the caption row. The filter spans columns A to BA, 26 + 26 + 1 = 53,
    // over the caption and four collections.
    EXPECT_EQ(lines.value(1), S("A2 A1:BA5"));
    EXPECT_EQ(lines.value(2), S("Fecha|Cliente|Máquina|Hora"));
    EXPECT_EQ(lines.value(3), S("datetime datetime.datetime(2026, 11, 2, 0, 0) dd/mm/yyyy"));
    EXPECT_EQ(lines.value(4), S("str '00007' General"));
    EXPECT_EQ(lines.value(5), S("time datetime.time(9, 30) hh:mm:ss"));
    EXPECT_EQ(lines.value(6), S("float 120.5 #,##0.00 €"));
    // A null amount is left as an empty cell, not as zero.
    EXPECT_EQ(lines.value(7), S("NoneType None General"));
    // The client name keeps its real tab, backslash and newline, none of them written as escapes.
    EXPECT_EQ(lines.value(8), S("'CAFE\\tTAB \\\\ Y\\nLINEA'"));
}

// Every amount is stored as the four decimals it holds at most, not as the text the library gives
// its double (798.6900000000001, 83.40000000000001, 9830.799999999999).
TEST(DataExport, TheWorkbooksAmountsAreTheirCents)
{
    Office office;
    // Values whose doubles print with long tails; the workbook must still hold them with four
    // decimals at most.
    run(office.env.db(), "UPDATE Recauda SET EurBruto = 798.69, EurLocal = 83.4, EurEmpresa = 9830.8");
    // Only the dumped lines of cells in the euro format are checked.
    const QStringList amounts = test::xlsxDump(office.exportFile(ExportFormat::Excel)).split(QLatin1Char('\n')).filter(S("#,##0.00 €"));
    // Each amount cell must be an integer or a float with one to four decimals.
    static const QRegularExpression cents(S("^[A-Z]+[0-9]+ (int -?[0-9]+|float -?[0-9]+\\.[0-9]{1,4}) #,##0\\.00 €$"));
    for (const QString &a : amounts)
        EXPECT_TRUE(cents.match(a).hasMatch()) << a.toStdString();
    EXPECT_FALSE(amounts.filter(S(" float 798.69 ")).isEmpty());
    EXPECT_FALSE(amounts.filter(S(" float 9830.8 ")).isEmpty());
}

// The older format: an XML spreadsheet, read with a plain XML reader.
TEST(DataExport, TheOlderWorkbookIsAnXmlSpreadsheetWithTypedCells)
{
    Office office;
    const QString file = office.exportFile(ExportFormat::ExcelOlder);
    EXPECT_TRUE(file.endsWith(S(".xml")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QStringList sheets, recaudaFirstCells, styles;
    QString sheet, filter;
    // row and cell count within the current worksheet; cell only moves on for Recaudaciones' first
    // two rows.
    int row = 0, cell = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("Style") && a.hasAttribute(S("ss:ID")))
            styles << a.value(S("ss:ID")).toString();
        // A NumberFormat inside the style with ID eur appends its format, so that style appears as
        // eur:<format>.
        if (xml.name() == QLatin1String("NumberFormat") && styles.last() == QLatin1String("eur"))
            styles.last() += S(":") + a.value(S("ss:Format")).toString();
        if (xml.name() == QLatin1String("Worksheet")) {
            sheet = a.value(S("ss:Name")).toString();
            sheets << sheet;
            row = 0;
        } else if (xml.name() == QLatin1String("Row")) {
            ++row;
            cell = 0;
        } else if (xml.name() == QLatin1String("AutoFilter") && sheet == QLatin1String("Recaudaciones")) {
            filter = a.value(S("x:Range")).toString();
        } else if (xml.name() == QLatin1String("Cell") && sheet == QLatin1String("Recaudaciones") && row <= 2 && cell++ < 4) {
            const QString style = a.value(S("ss:StyleID")).toString();
            // Steps into the cell's Data element, whose type and text are read next.
            xml.readNextStartElement();   // Data
            const QString type = xml.attributes().value(S("ss:Type")).toString();
            recaudaFirstCells << style + S("/") + type + S(":") + xml.readElementText();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // One sheet per transfer table.
    EXPECT_EQ(sheets.size(), int(transferTables().size()));
    // Recaudaciones is the seventh sheet, as in the newer workbook.
    EXPECT_EQ(sheets.value(6), S("Recaudaciones"));
    EXPECT_TRUE(styles.contains(S("eur:#,##0.00\\ \"€\""))) << styles.join(S(",")).toStdString();
    // The same range as the newer workbook's A1:BA5 in R1C1 notation: five rows by 53 columns.
    EXPECT_EQ(filter, S("R1C1:R5C53"));
    // Captions use style cab, and the hour travels as a DateTime on 1899-12-31.
    EXPECT_EQ(recaudaFirstCells.join(S(" ")).toStdString(),
              "cab/String:Fecha cab/String:Cliente cab/String:Máquina cab/String:Hora "
              "fec/DateTime:2026-11-02T00:00:00.000 txt/String:00007 txt/String:0001 hor/DateTime:1899-12-31T09:30:00.000");
}

// A breakdown brought with its hour empty is found here by its key when a later file brings it
// again: never added twice, on either engine.
TEST_P(RavelmonRoundTrip, ABreakdownWhoseKeyHoldsAnEmptyPartIsFoundHereWhenItComesAgain)
{
    if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server";
    Office office;
    // A breakdown stored with both its client and its hour null.
    run(office.env.db(), "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tipo) VALUES (NULL, '2026-11-08', NULL, '0001', 'LUCES')");
    Target target(GetParam());
    target.importAll(office.exportFile(ExportFormat::Ravelmon));
    const QString emptyHour = S("SELECT COUNT(*) FROM Averias WHERE Hora IS NULL");
    ASSERT_EQ(scalar(target.db(), emptyHour).toInt(), 1);

    // The sender's clock moves on, so the second export carries another creation moment and is not
    // refused as the file already imported.
    office.env.clock().set(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    const ImportPlan plan = checkRavelmonFile(target.s(), office.exportFile(ExportFormat::Ravelmon));
    // Every breakdown of the second file is found here, the one with the null hour included.
    EXPECT_EQ(plan.table(S("Averias"))->present, plan.table(S("Averias"))->inFile);
    importRavelmonFile(target.s(), plan, true);
    EXPECT_EQ(scalar(target.db(), emptyHour).toInt(), 1);
}

// A breakdown's client is empty one way only: a file of an installation that stored it as an
// empty text finds here the breakdown stored without it, and one not here is stored with it empty,
// never beside it as a second breakdown that the windows would show alike.
TEST_P(RavelmonRoundTrip, AnEmptyTextInABreakdownsKeyIsTheEmptyPartHere)
{
    if (GetParam() == test::SharedDatabase::Kind::Server && !test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server";
    Office office;
    // Two breakdowns with the client stored as an empty text; only the first of them matches one
    // here, which is stored with a null client.
    run(office.env.db(), "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tipo) VALUES ('', '2026-11-08', '10:00:00', '0001', 'LUCES'), "
                         "('', '2026-11-10', '10:00:00', '0001', 'HOPPER')");
    Target target(GetParam());
    run(target.db(), "INSERT INTO Averias (Cliente, Fecha, Hora, Maquina, Tipo) VALUES (NULL, '2026-11-08', '10:00:00', '0001', 'LUCES')");
    const ImportPlan plan = checkRavelmonFile(target.s(), office.exportFile(ExportFormat::Ravelmon));
    // Only the LUCES breakdown is present here.
    EXPECT_EQ(plan.table(S("Averias"))->present, 1);
    importRavelmonFile(target.s(), plan, true);
    // The office's own breakdown of its collections besides these two.
    EXPECT_EQ(count(target.db(), S("Averias")), 3);
    // Three in all, the seed's breakdown and these two, so the empty text matched instead of
    // adding a second LUCES. Both of these are stored with a null client.
    EXPECT_EQ(scalar(target.db(), S("SELECT COUNT(*) FROM Averias WHERE Cliente IS NULL")).toInt(), 2);
}

// A file whose note holds a control character an earlier notes box kept from a paste (a table
// cell's mark, U+0007), and that gives a record twice alike: the note is taken as notes hold it,
// also by the second reading that looks for the records given twice, and the record once.
TEST(RavelmonImport, ANoteWithAPastedControlCharacterIsTakenAlsoWhenARecordComesTwice)
{
    Office office;
    // A note holding U+0007, bound as a parameter.
    run(office.env.db(), "UPDATE Clientes SET Observaciones = :o WHERE Codigo = '00007'", {{S(":o"), S("celda\u0007 de tabla")}});
    // Machine 0001 is given twice alike, and the file is signed again.
    const QByteArray bytes = withRowAgain(readAll(office.exportFile(ExportFormat::Ravelmon)), "MAQUINAS", "0001");
    const QString file = office.out.filePath(S("nota.rvm"));
    writeAll(file, bytes);
    Target target;
    ImportPlan plan;
    // The check must not refuse; if it does, the test fails with the refusal's message.
    try {
        plan = checkRavelmonFile(target.s(), file);
    } catch (const UserError &e) {
        FAIL() << e.message().toStdString();
    }
    EXPECT_EQ(plan.conflictCount, 0);
    // The repeated machine counts once as present, since its copy meets the first row.
    EXPECT_EQ(plan.table(S("MAQUINAS"))->present, 1);
    importRavelmonFile(target.s(), plan, true);
    // The note arrives with its control character, exactly as stored.
    EXPECT_EQ(scalar(target.db(), S("SELECT Observaciones FROM Clientes WHERE Codigo = '00007'")).toString(), S("celda\u0007 de tabla"));
    // Every machine arrives once, as many as the sender holds.
    EXPECT_EQ(count(target.db(), S("MAQUINAS")), count(office.env.db(), S("MAQUINAS")));
}
