/*
 * Checks that the program's SQLite file and its MariaDB server give the same answers on the same
 * rows. The EnginesAgree fixture declares one schema and builds the same world of clients,
 * machines and collections on both engines through `buildWorld`. `onBoth` runs a query, listing or
 * chart on the file and then on the server, expects the two results to be equal and returns the
 * file's. The tests cover ordering, grouping, lookups, typed filters, length refusals, the
 * server's column collations and bringing an older server database up to date. The last test needs
 * no server: it rebuilds a SQLite file whose text columns all compare byte by byte.
 */
#include <gtest/gtest.h>

#include "app/all_tables.h"
#include "collection_reports/average_listings.h"
#include "collection_reports/collection_listings.h"
#include "collection_reports/company_charts.h"
#include "collection_reports/machine_averages.h"
#include "invoicing/invoice_listings.h"
#include "machines/machine_listings.h"
#include "parties/clients_listing.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/sql_condition.h"
#include "support/listing_query.h"
#include "support/shared_database.h"

#include <QImage>
#include <QTemporaryDir>

using namespace ravelmon;
using test::SharedDatabase;

namespace {

// The refusal that both engines must raise when Local gets more than 40 characters;
// TooLongValueIsRefusedNamingTheField expects it for the dataset write, the insert and the update
// alike.
const QString TooLong = QStringLiteral("El campo Local admite 40 caracteres.");

// Codes that differ only by case, names with accents, case and trailing blanks: what a file
// compared byte by byte and a server ignoring case, accents and blanks answered differently.
void buildWorld(Database &db)
{
    // A single default company, E1, which every client, machine and collection row below refers
    // to.
    execute(db, QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('E1', 'RECREATIVOS', 1)"));
    // Each row holds a code, a name (Local), a town and a collector. 00001 to 00003 share a name
    // that differs only by case or a trailing blank, and León/leon differ only by case and accent.
    const char *clients[][4] = {
        {"00001", "BAR ALFA", "León", "PEPE"}, {"00002", "bar alfa", "leon", "PEPE"}, {"00003", "BAR ALFA ", "León", "PEPE"},
        {"00004", "Álamo", "Zamora", "JUAN"},  {"00005", "Zeta", "Ávila", "JUAN"},    {"00006", "Nube", "Madrid", "JUAN"},
        {"00007", "Ñandú", "Ávila", "JUAN"},
    };
    // Every client goes into company E1 and zone Z1; the texts are read as UTF-8 so the accented
    // letters arrive intact.
    for (const auto &c : clients)
        execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Poblacion, Recaudador, Empresa, Zona) VALUES (:c, :l, :p, :r, 'E1', 'Z1')"),
                {{":c", QString::fromUtf8(c[0])}, {":l", QString::fromUtf8(c[1])}, {":p", QString::fromUtf8(c[2])}, {":r", QString::fromUtf8(c[3])}});
    // Each row holds a machine code, its client and its model. 0003 stores "mod-a", which the
    // tests expect to stay a different model from "MOD-A".
    const char *machines[][3] = {{"0001", "00001", "MOD-A"}, {"0002", "00004", "MOD-A"}, {"0003", "00005", "mod-a"}, {"0004", "00006", "OTRO"}};
    for (const auto &m : machines)
        execute(db, QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES (:c, 'B', :l, :m, 'E1')"),
                {{":c", m[0]}, {":l", m[1]}, {":m", m[2]}});
    // Three collections in one month and one in the next, all by PEPE. EurEmpresa is half of the
    // gross amount and taxes are 0, so the averages depend only on `bruto` and `dias`.
    const struct {
        const char *fecha, *local, *maquina, *modelo;
        double bruto, dias;
    } collections[] = {
        {"2026-01-10", "00001", "0001", "MOD-A", 2000, 30}, {"2026-01-10", "00004", "0002", "MOD-A", 1500.5, 31},
        {"2026-01-10", "00005", "0003", "mod-a", 2956.25, 38}, {"2026-02-10", "00006", "0004", "OTRO", 800, 31},
    };
    for (const auto &r : collections)
        execute(db,
                QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Modelo, Comercial, Empresa, EurBruto, EurEmpresa, EurTasas, "
                               "DiasMedias) VALUES (:f, :l, :m, :mo, 'PEPE', 'E1', :b, :e, 0, :d)"),
                {{":f", r.fecha}, {":l", r.local}, {":m", r.maquina}, {":mo", r.modelo}, {":b", r.bruto}, {":e", r.bruto / 2}, {":d", r.dias}});
}

// The values a listing prints its group headers for, one per run of equal values.
QStringList groupRuns(const QStringList &values)
{
    // Only neighbouring equal values collapse: {"A", "A", "B", "A"} gives {"A", "B", "A"}. A value
    // that comes back later is therefore listed twice, which shows an order that split its group.
    QStringList runs;
    for (const QString &v : values)
        if (runs.isEmpty() || runs.back() != v)
            runs << v;
    return runs;
}

QStringList column(const Database &db, const QString &sql, const QVariantMap &binds = {})
{
    // Kept as a thin wrapper so the tests can call `column` with or without binds.
    return columnTexts(db, sql, binds);
}

// The same world on a SQLite file and on the test MariaDB server, each built through the
// program's own connection.
class EnginesAgree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This check comes before the availability check so that a server that failed to start
        // fails the test instead of skipping it quietly.
        if (!qEnvironmentVariable("RAVELMON_TEST_MYSQL_FAILED").isEmpty())
            FAIL() << "the test MariaDB server did not start: " << qPrintable(qEnvironmentVariable("RAVELMON_TEST_MYSQL_FAILED"));
        if (!SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server: RAVELMON_TEST_MYSQL_HOST is not set (scripts/test_services.sh starts one)";
        // One schema, declared once, serves both engines so that their tables and column kinds
        // match.
        declareAllTables(schema_);
        file_ = std::make_unique<SharedDatabase>(SharedDatabase::Kind::SqliteFile, schema_);
        server_ = std::make_unique<SharedDatabase>(SharedDatabase::Kind::Server, schema_);
        buildWorld(file_->db());
        buildWorld(server_->db());
    }

    // Runs `what` on both engines, expects them to agree and returns the file's answer.
    template <typename F>
    auto onBoth(F what)
    {
        // The file is asked first. EXPECT_EQ does not stop the test, so the caller still receives
        // the file's answer and checks it against the expected value. The result type needs == and
        // gtest printing.
        const auto inFile = what(file_->db());
        const auto onServer = what(server_->db());
        EXPECT_EQ(inFile, onServer);
        return inFile;
    }

    // Declared before `file_` and `server_`, so it is destroyed after both of them.
    Schema schema_;
    std::unique_ptr<SharedDatabase> file_, server_;
};

TEST_F(EnginesAgree, ListingsGroupAndOrderAlike)
{
    using Clients = parties::ClientsListingChoice;
    using Machines = machines::MachineListingChoice;
    // Names in Spanish order, told apart by case, accents and trailing blanks: "Álamo" among
    // the A's, "Ñandú" after "Nube", "bar alfa" before "BAR ALFA" before "BAR ALFA ".
    const auto byName = onBoth([](Database &db) {
        // All seven clients appear, inactive ones included, so the expected list covers every row.
        return test::columnOf(db, parties::clientsListingQuery(test::with<Clients>([](Clients &c) {
                                  c.order = Clients::Alfabetico;
                                  c.incluirInactivos = true;
                              })),
                              QStringLiteral("Codigo"));
    });
    // Traced: Álamo 00004, bar alfa 00002, BAR ALFA 00001, BAR ALFA␠ 00003, Nube 00006, Ñandú
    // 00007, Zeta 00005.
    EXPECT_EQ(byName, QStringList({"00004", "00002", "00001", "00003", "00006", "00007", "00005"}));

    // Each town's group starts once.
    const auto towns = onBoth([](Database &db) {
        return groupRuns(test::columnOf(db, parties::clientsListingQuery(test::with<Clients>([](Clients &c) {
                                            c.order = Clients::Poblacion;
                                            c.incluirInactivos = true;
                                        })),
                                        QStringLiteral("Poblacion")));
    });
    // Ávila holds 00005 and 00007; they must sit next to each other, or groupRuns would list Ávila
    // twice. "leon" and "León" stay two groups.
    EXPECT_EQ(towns, QStringList({"Ávila", "leon", "León", "Madrid", "Zamora"}));

    // Model codes as stored: "MOD-A" and "mod-a" are two models, each printed once.
    const auto models = onBoth([](Database &db) {
        return groupRuns(test::columnOf(db, machines::machineListingQuery(test::with<Machines>([](Machines &c) { c.order = Machines::Modelo; })),
                                        QStringLiteral("Modelo")));
    });
    // The list is in byte order: upper-case "MOD-A" and "OTRO" come before lower-case "mod-a".
    EXPECT_EQ(models, QStringList({"MOD-A", "OTRO", "mod-a"}));
}

// The invoice listings order by the establishment's name as invoiced, a name: "Álamo" among
// the A's, "Ñandú" after "Nube", lower case before capitals of the same letters.
TEST_F(EnginesAgree, InvoiceListingsOrderEstablishmentNamesAsNames)
{
    // Each row holds an invoice number, an establishment and its name. "nube" is added so that a
    // lower-case name has an upper-case twin to follow it.
    const char *invoices[][3] = {
        {"00001/2026/1", "00001", "BAR ALFA"}, {"00002/2026/1", "00002", "bar alfa"}, {"00004/2026/1", "00004", "Álamo"},
        {"00005/2026/1", "00005", "Zeta"},     {"00006/2026/1", "00006", "Nube"},     {"00007/2026/1", "00007", "Ñandú"},
        {"00008/2026/1", "00008", "nube"},
    };
    // Rows are written to both engines outside `onBoth`: seven names on each of two dates, so each
    // engine holds fourteen invoices.
    for (Database *db : {&file_->db(), &server_->db()})
        for (const auto &i : invoices)
            for (const char *fecha : {"2026-01-31", "2026-02-28"})
                execute(*db,
                        QStringLiteral("INSERT INTO Facturas (NumFra, FacturaEmp, Fecha, CodLocal, NomCliente, Control, FacturaVaria) "
                                       "VALUES (:n, :n, :f, :c, :l, 'E1', 0)"),
                        {{":n", QString::fromUtf8(i[0])}, {":f", QString::fromLatin1(fecha)}, {":c", QString::fromUtf8(i[1])},
                         {":l", QString::fromUtf8(i[2])}});
    // The expected name order. Each date's or each name's rows follow this sequence.
    const QStringList names{"Álamo", "bar alfa", "BAR ALFA", "nube", "Nube", "Ñandú", "Zeta"};
    const struct {
        const char *name;
        int orden;
        QStringList expected;
    } cases[] = {
        {"Fecha, NomCliente", 1, names + names},
        {"NomCliente, Fecha", 2, [&] {
             QStringList twice;
             for (const QString &n : names)
                 twice << n << n;
             return twice;
         }()},
    };
    for (const auto &c : cases) {
        invoicing::InvoiceListingRequest r;
        r.orden = c.orden;
        // `r` is captured by reference and built afresh for each case, so each engine runs the
        // same request.
        const auto got = onBoth([&r](Database &db) { return test::columnOf(db, invoicing::invoiceQuery(r), QStringLiteral("NomCliente")); });
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(EnginesAgree, ModelChartKeepsCodesThatDifferByCase)
{
    collection_reports::CompanyChartInput in;
    in.year = 2026;
    in.empresa = QStringLiteral("E1");
    in.tipo = QStringLiteral("B");
    in.importe = QStringLiteral("BRUTA");
    // The chart is flattened into "label|label / serie:value ...", with "-" for an empty point, so
    // that the two engines' charts compare as one string.
    const auto chart = onBoth([&](Database &db) {
        const auto d = collection_reports::companyChart(db, collection_reports::CompanyChart::Modelos, in);
        QStringList bars;
        for (const auto &[serie, points] : d.bars)
            for (const auto &p : points)
                bars << QStringLiteral("%1:%2").arg(serie).arg(p ? QString::number(*p, 'f', 2) : QStringLiteral("-"));
        return d.labels.join(QLatin1Char('|')) + QStringLiteral(" / ") + bars.join(QLatin1Char(' '));
    });
    // MOD-A may be the first label or a later one; either place passes.
    EXPECT_TRUE(chart.startsWith(QStringLiteral("MOD-A|")) || chart.contains(QStringLiteral("|MOD-A"))) << qPrintable(chart);
    EXPECT_TRUE(chart.contains(QStringLiteral("mod-a"))) << qPrintable(chart);
    // The text before " / " is split on '|' and must give three labels: MOD-A, mod-a and OTRO. A
    // case-blind grouping would give two.
    EXPECT_EQ(chart.section(QStringLiteral(" / "), 0, 0).split(QLatin1Char('|')).size(), 3) << qPrintable(chart);
}

// The model averages listing on a session of each engine: the same pages, line for line.
TEST_F(EnginesAgree, ModelAveragesListingPrintsTheSamePages)
{
    QTemporaryDir root;
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    // Each engine gets its own Session over the shared temporary root, message box and fixed
    // clock, so nothing but the engine differs between the two renders.
    const auto pages = onBoth([&](Database &db) {
        Session s(AppPaths(root.path()), schema_, msg, clock);
        s.useMainDatabase(db.config());
        s.openMain();
        collection_reports::ListingHeading h;
        h.empresa = QStringLiteral("E1");
        // A plain white image of the requested size replaces the chart, so the dump depends on the
        // listing's data and not on chart drawing.
        const auto white = [](collection_reports::ChartKind, const QString &, const std::vector<collection_reports::ChartPoint> &, QSizeF mm) {
            QImage i(int(mm.width()), int(mm.height()), QImage::Format_RGB32);
            i.fill(Qt::white);
            return i;
        };
        collection_reports::TFLisRecauda8 listing(s, SqlCondition(), SqlCondition(), h, white);
        QStringList labels;
        for (const auto &p : listing.chartPoints())
            labels << QStringLiteral("%1=%2").arg(p.label).arg(p.value, 0, 'f', 4);
        // Each point's value is gross divided by days over the model's machines. For mod-a that is
        // 2956.25/38 = 77.7961. For MOD-A it is (2000 + 1500.5)/(30 + 31) = 57.3852. For OTRO it
        // is 800/31 = 25.8065.
        return labels.join(QLatin1Char(' ')) + QLatin1Char('\n') + listing.render()->dump();
    });
    // Three models, "mod-a" apart from "MOD-A", each with its own machines and averages.
    EXPECT_TRUE(pages.startsWith(QStringLiteral("mod-a=77.7961 MOD-A=57.3852 OTRO=25.8065\n"))) << qPrintable(pages.left(200));
}

// The listings of a line per collection walk their statements in order and pair totals with
// their machine lines as they go: each engine's order and types must print the same pages.
TEST_F(EnginesAgree, CollectionListingsPrintTheSamePages)
{
    // A second date for 00001 with counters, so the machine listing has steps and a previous
    // collection to start from.
    for (SharedDatabase *d : {file_.get(), server_.get()})
        execute(d->db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Modelo, Empresa, EurBruto, EurEmpresa, EurTasas, "
                                        "DiasMedias, Entrada, Salida, Picos) VALUES ('2026-01-24', '00001', '0001', 'MOD-A', 'E1', 300, 150, "
                                        "10, 14, 5000, 3500, 2.5), ('2025-12-27', '00001', '0001', 'MOD-A', 'E1', 10, 5, 0, 7, 4000, 2900, 0)"));
    using namespace collection_reports;
    // Each case holds a listing type, an optional change to its options, and a text its pages must
    // show.
    const struct {
        const char *name;
        int type;
        std::function<void(ListingOptions &)> set;
        QString shows;   // a text the pages must hold
    } cases[] = {
        {"by client", ClientesDetalle, {}, "\"Álamo\""},
        // 0001's first steps counted from its collection before the period (4000; none on 10/01).
        {"by machine", MaquinasDetalle, {}, "\"-4000\""},
        {"by machine, client order", MaquinasDetalle, [](ListingOptions &o) { o[QStringLiteral("ROrdenado")].value = 1; }, "\"-4000\""},
        {"faults by date", FallosBote, [](ListingOptions &o) {
             // The value is set first and detalleRecauda2Click then runs with it, so the handler
             // sees the detail switched on.
             o[QStringLiteral("DetalleRecauda2")].value = true;
             o.detalleRecauda2Click();
         }, "\"mod-a\""},
        {"faults by client", FallosBote, [](ListingOptions &o) {
             o[QStringLiteral("DetalleRecauda2")].value = true;
             o.detalleRecauda2Click();
             // Grouping by clients is chosen after the click, so whatever the handler set for
             // Agrupar is overridden.
             o[QStringLiteral("Agrupar")].value = int(agrupar::Clientes);
         }, "\"mod-a\""},
        {"accesses", AccesosPDA, {}, "\"24/01/2026\""},
    };
    // These are shared by every case and both engines, so the only difference between renders is
    // the database.
    QTemporaryDir root;
    ScriptedMessageBox msg;
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    for (const auto &c : cases) {
        const auto pages = onBoth([&](Database &db) {
            Session s(AppPaths(root.path()), schema_, msg, clock);
            s.useMainDatabase(db.config());
            s.openMain();
            CollectionListings hub(s);
            hub.options().chooseType(c.type);
            // Cases without a change leave `set` empty, and calling an empty std::function would
            // throw, so it is skipped.
            if (c.set)
                c.set(hub.options());
            ListingFilterInput in;
            in.desdeFecha = QStringLiteral("01/01/2026");
            in.hastaFecha = QStringLiteral("28/02/2026");
            const auto listing = hub.prepare(in, {QStringLiteral("E1"), in.desdeFecha, in.hastaFecha, {}, {}, {}});
            // A listing that is not prepared gives an empty dump. Both engines would then agree,
            // but the `contains` check below catches it.
            return listing ? listing->render()->dump() : QString();
        });
        EXPECT_TRUE(pages.contains(c.shows)) << c.name << "\n" << qPrintable(pages);
    }
    // Without detail, by client in name order, each date with its machine lines.
    const auto byName = onBoth([&](Database &db) {
        Session s(AppPaths(root.path()), schema_, msg, clock);
        s.useMainDatabase(db.config());
        s.openMain();
        // Gives the listing without detail, grouped by client, which is checked separately from
        // the cases above.
        SinDetalleOptions o;
        o.porClientes = true;
        return TFLisRecauda4(s, SqlCondition(), {}, o).render()->dump();
    });
    EXPECT_TRUE(byName.contains(QStringLiteral("\"mod-a\""))) << qPrintable(byName);
}

TEST_F(EnginesAgree, LookupsAndTypedFiltersFindTheSameRows)
{
    // Equality respects case and trailing blanks. "pepe" finds no row and "BAR ALFA " finds only
    // 00003. The town counts trace as Ávila 2, leon 1, León 2, Madrid 1, Zamora 1.
    const struct {
        const char *name;
        QString sql;
        QVariantMap binds;
        QStringList codes;
    } cases[] = {
        {"name as stored", "SELECT Codigo FROM Clientes WHERE Local = :v ORDER BY Codigo", {{":v", "BAR ALFA"}}, {"00001"}},
        {"name with its trailing blank", "SELECT Codigo FROM Clientes WHERE Local = :v ORDER BY Codigo", {{":v", "BAR ALFA "}}, {"00003"}},
        {"code in another case", "SELECT Codigo FROM Clientes WHERE Recaudador = :v ORDER BY Codigo", {{":v", "pepe"}}, {}},
        {"code as stored", "SELECT Codigo FROM Clientes WHERE Recaudador = :v ORDER BY Codigo", {{":v", "PEPE"}}, {"00001", "00002", "00003"}},
        {"model in another case", "SELECT Codigo FROM MAQUINAS WHERE Modelo = :v ORDER BY Codigo", {{":v", "mod-a"}}, {"0003"}},
        {"distinct models", "SELECT DISTINCT Modelo FROM MAQUINAS ORDER BY Modelo", {}, {"MOD-A", "OTRO", "mod-a"}},
        {"towns counted by group", "SELECT COUNT(*) FROM Clientes WHERE Poblacion IS NOT NULL GROUP BY Poblacion ORDER BY Poblacion", {}, {"2", "1", "2", "1", "1"}},
        {"first name", "SELECT MIN(Local) FROM Clientes WHERE Codigo < '9'", {}, {"Álamo"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The SQL text is shared, so any difference between the engines comes from their
        // comparisons and not from the query.
        EXPECT_EQ(onBoth([&](Database &db) { return column(db, c.sql, c.binds); }), c.codes);
    }

    // An order that ignores case (the machine search's by model): Spanish, case-blind.
    EXPECT_EQ(onBoth([](Database &db) {
                  // The dialect supplies the case-blind sort expression. MOD-A and mod-a then tie,
                  // and Codigo breaks the tie: 0001, 0002, then 0003.
                  return column(db, QStringLiteral("SELECT Modelo FROM MAQUINAS ORDER BY ")
                                        + db.dialect().caseInsensitiveOrder(QStringLiteral("Modelo")) + QStringLiteral(", Codigo"));
              }),
              QStringList({"MOD-A", "MOD-A", "mod-a", "OTRO"}));

    // A typed filter that ignores case upper-cases both sides, accented letters included.
    const struct {
        const char *name;
        QString column, typed;
        QStringList codes;
    } typed[] = {
        {"name in lower case", "Local", "alfa", {"00001", "00002", "00003"}},
        {"accented town", "Poblacion", "león", {"00001", "00003"}},
        {"accented name", "Local", "ñAND", {"00007"}},
    };
    for (const auto &t : typed) {
        SCOPED_TRACE(t.name);
        // `containing` is given true here. "alfa" matches all three BAR ALFA variants, but "león"
        // misses "leon" 00002, so accents still count while case does not.
        const SqlCondition where = containing(t.column, t.typed, true);
        EXPECT_EQ(onBoth([&](Database &db) {
                      return column(db, QStringLiteral("SELECT Codigo FROM Clientes") + where.where() + QStringLiteral(" ORDER BY Codigo"),
                                    where.binds());
                  }),
                  t.codes);
    }
}

TEST_F(EnginesAgree, TooLongValueIsRefusedNamingTheField)
{
    const QString name45(45, QLatin1Char('N'));
    // Ñ takes two bytes in UTF-8, so this value is 40 characters but 41 bytes. A byte-counting
    // limit would refuse it.
    const QString accented40 = QString(39, QLatin1Char('N')) + QStringLiteral("Ñ");   // 40 characters, more bytes
    // Turns a write into the text "escrito", or into the UserError message it raised, so the
    // outcomes compare as strings.
    const auto outcome = [](const std::function<void()> &write) {
        try {
            write();
            return QStringLiteral("escrito");
        } catch (const UserError &e) {
            return e.message();
        }
    };
    const auto results = onBoth([&](Database &db) {
        QStringList out;
        out << outcome([&] {
            // The same 45-character name is tried through a Dataset post, a plain INSERT and an
            // UPDATE, and each must give the same refusal.
            Dataset d(db, QStringLiteral("Clientes"));
            d.open();
            d.append();
            d.setValue(QStringLiteral("Codigo"), QStringLiteral("00009"));
            d.setValue(QStringLiteral("Local"), name45);
            d.post();
        });
        out << outcome([&] {
            execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)"), {{":c", "00010"}, {":l", name45}});
        });
        out << outcome([&] {
            execute(db, QStringLiteral("UPDATE Clientes SET Local = :l WHERE Codigo = :c"), {{":c", "00004"}, {":l", name45}});
        });
        out << outcome([&] {
            execute(db, QStringLiteral("UPDATE Clientes SET Local = :l WHERE Codigo = :c"), {{":c", "00004"}, {":l", accented40}});
        });
        // Only 00004 comes back, now holding accented40; the refused 00009 and 00010 were never
        // written. This brings the list to five entries.
        out << column(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo IN ('00004', '00009', '00010') ORDER BY Codigo"));
        return out;
    });
    EXPECT_EQ(results, QStringList({TooLong, TooLong, TooLong, QStringLiteral("escrito"), accented40}));
}

TEST_F(EnginesAgree, ServerColumnsCarryTheDeclaredCollations)
{
    Database &db = server_->db();
    QStringList wrong;
    int checked = 0;
    for (const auto &t : schema_.tables()) {
        // Table names are compared in lower case because the schema's spelling, such as MAQUINAS,
        // need not match how the server reports it.
        SqlQuery q(db, QStringLiteral("SELECT COLUMN_NAME, COLLATION_NAME FROM information_schema.COLUMNS "
                                      "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = LOWER(:t)"));
        q.bind(QStringLiteral(":t"), t->name()).exec();
        while (q.next()) {
            const Column *c = t->column(q.value(0).toString());
            // Columns the schema does not declare, and columns that are not text, have no declared
            // collation to compare against.
            if (!c || !c->isText())
                continue;
            ++checked;
            if (q.value(1).toString() != db.dialect().collation(c->kind))
                wrong << t->name() + '.' + c->name + '=' + q.value(1).toString();
        }
    }
    EXPECT_EQ(wrong, QStringList());
    // The count confirms the query really matched the tables; without it an empty result would
    // pass.
    EXPECT_GT(checked, 300);
    // Names sort in Spanish order and respect accents and case. Codes compare as binary. Neither
    // pads trailing blanks.
    EXPECT_EQ(db.dialect().collation(schema_.get(QStringLiteral("Clientes")).column(QStringLiteral("Local"))->kind),
              QStringLiteral("utf8mb4_uca1400_spanish_nopad_as_cs"));
    EXPECT_EQ(db.dialect().collation(schema_.get(QStringLiteral("Clientes")).column(QStringLiteral("Codigo"))->kind),
              QStringLiteral("utf8mb4_nopad_bin"));
}

TEST_F(EnginesAgree, ServerDatabaseOfTheOldCollationIsBroughtUpToDateOnOpening)
{
    Database &db = server_->db();
    // As an earlier version left it: the server's default, case- and accent-blind collation.
    execute(db, QStringLiteral("ALTER TABLE Clientes CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"));
    // A column someone widened by hand keeps its width and what it holds.
    const QString wide(50, QLatin1Char('W'));
    // Local is widened to 60, beyond its declared 40, before the upgrade runs.
    execute(db, QStringLiteral("ALTER TABLE Clientes MODIFY Local VARCHAR(60) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"));
    QSqlQuery raw(db.qt());
    // The 50-character value is inserted with QSqlQuery directly instead of through `execute`.
    ASSERT_TRUE(raw.exec(QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00008', '%1')").arg(wide)));
    const TableDef &clientes = schema_.get(QStringLiteral("Clientes"));
    // The case-blind collation left by the ALTER must be detected before the upgrade runs.
    ASSERT_TRUE(db.textColumnsOutOfDate(clientes));
    // The old general_ci collation ignores case and pads trailing blanks, so "BAR ALFA" matches
    // 00001, 00002 and 00003.
    EXPECT_EQ(column(db, QStringLiteral("SELECT Codigo FROM Clientes WHERE Local = 'BAR ALFA' ORDER BY Codigo")).size(), 3);

    // A new connection's ensureSchema does the conversion; `db` is not used after this point.
    auto again = server_->connect();
    again->ensureSchema();
    EXPECT_FALSE(again->textColumnsOutOfDate(clientes));
    EXPECT_EQ(column(*again, QStringLiteral("SELECT Codigo FROM Clientes WHERE Local = 'BAR ALFA'")), QStringList({"00001"}));
    // Eight rows: the seven clients of the world plus 00008, so the conversion lost none.
    EXPECT_EQ(scalar(*again, QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo < '9'")).toInt(), 8);
    // The widened column keeps its 60 width, so the 50 W's come back whole.
    EXPECT_EQ(scalar(*again, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = '00008'")).toString(), wide);
}

} // namespace

// A SQLite file an earlier version made (every text compared byte by byte) is rebuilt on
// opening: its rows, its extra columns and its numbering kept, its names in Spanish order.
TEST(SqliteFileOfTheOldCollation, IsRebuiltKeepingRowsAndNumbering)
{
    Schema current;
    declareAllTables(current);
    Schema old;
    // The old schema keeps each current column of Clientes and Prestamos with its kind forced to
    // Code, so every text compares byte by byte. It also adds a column, Antiguo, that the current
    // schema lacks.
    for (const char *name : {"Clientes", "Prestamos"}) {
        const TableDef &now = current.get(QString::fromLatin1(name));
        TableDef &t = old.table(now.name());
        for (Column c : now.columns()) {
            c.kind = TextKind::Code;
            t.add(c);
        }
        t.text(QStringLiteral("Antiguo"), 10).key(now.primaryKey());
    }
    QTemporaryDir dir;
    DbConfig config;
    config.database = dir.filePath(QStringLiteral("Ravelmon.sqlite"));
    {
        // The block closes the old connection before the same file is opened with the current
        // schema.
        Database db(QStringLiteral("Ravelmon"), config, &old);
        db.open();
        db.ensureSchema();
        // Each client's code is the first three characters of its name: Zet, Ála and bar.
        for (const char *local : {"Zeta", "Álamo", "bar"})
            execute(db, QStringLiteral("INSERT INTO Clientes (Codigo, Local, Antiguo) VALUES (:c, :l, 'x')"),
                    {{":c", QString::fromUtf8(local).left(3)}, {":l", QString::fromUtf8(local)}});
        // Ids 1 to 3 are created and 3 is deleted, so the rebuilt table must remember that 3 was
        // already used.
        for (int i = 0; i < 3; ++i)
            execute(db, QStringLiteral("INSERT INTO Prestamos (Cliente, Concepto) VALUES ('Zet', 'P')"));
        execute(db, QStringLiteral("DELETE FROM Prestamos WHERE Id = 3"));
        // Byte order puts Z (0x5A) before b (0x62), and b before Á, whose first UTF-8 byte is
        // 0xC3.
        EXPECT_EQ(column(db, QStringLiteral("SELECT Local FROM Clientes ORDER BY Local")), QStringList({"Zeta", "bar", "Álamo"}));
    }
    Database db(QStringLiteral("Ravelmon"), config, &current);
    db.open();
    ASSERT_TRUE(db.textColumnsOutOfDate(current.get(QStringLiteral("Clientes"))));
    db.ensureSchema();
    EXPECT_FALSE(db.textColumnsOutOfDate(current.get(QStringLiteral("Clientes"))));
    // Antiguo and its values survive the rebuild, and the names now sort Álamo, bar, Zeta.
    EXPECT_EQ(column(db, QStringLiteral("SELECT Local FROM Clientes WHERE Antiguo = 'x' ORDER BY Local")), QStringList({"Álamo", "bar", "Zeta"}));
    execute(db, QStringLiteral("INSERT INTO Prestamos (Cliente, Concepto) VALUES ('Zet', 'P')"));
    // The new loan takes id 4 and not 3, so the numbering survived the rebuild.
    EXPECT_EQ(column(db, QStringLiteral("SELECT Id FROM Prestamos ORDER BY Id")), QStringList({"1", "2", "4"}));
    // The rebuild leaves no Clientes__nueva table behind in the file.
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Clientes__nueva'")).toInt(), 0);
}
