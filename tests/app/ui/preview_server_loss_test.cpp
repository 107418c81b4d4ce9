#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "support/session_on_server.h"
#include "support/shared_database.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/xlsx_dump.h"
#include "support/ui/window_openings.h"
#include "telemetry/silent_relay.h"

using namespace ravelmon;

// Every listing the menu's windows build from the main database (found by opening each
// registered window of the menu and pressing its "Pantalla"), previewed while the main server,
// reached through a relay, is killed as the first page shows. A listing that reads the server
// as its pages are made tells the loss once and leaves its preview empty (never drawing the
// pages that went with the run); one that read all it needs before finishes whole. Once the
// server is back, "Pantalla" builds it again. The listings run in another process of this
// program, started again after one that crashed it, so a crash fails its listing and the test
// goes on with the rest.
inline namespace preview_server_loss_test {

// Set in the process that runs the listings: each as Listing::encoded(), separated by ";".
const char *const ListingsVariable = "RAVELMON_PREVIEW_LOSS_LISTINGS";
// The world's database on the test server, for that process.
const char *const DatabaseVariable = "RAVELMON_PREVIEW_LOSS_DATABASE";
const QString Pantalla = QStringLiteral("Pantalla");
const QString User = QStringLiteral("ANA");   // SessionOnServer's

// Rows by the hundred in one statement each: the world goes up to the server in a moment.
void insertRows(Database &db, const QString &table, const QStringList &cols, const std::vector<QVariantList> &rows)
{
    for (size_t at = 0; at < rows.size(); at += 100) {
        QStringList tuples;
        QVariantMap binds;
        for (size_t r = at; r < std::min(rows.size(), at + 100); ++r) {
            QStringList marks;
            for (int c = 0; c < cols.size(); ++c) {
                marks << QStringLiteral(":v%1_%2").arg(r).arg(c);
                binds.insert(marks.back(), rows[r].value(c));
            }
            tuples << QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
        }
        execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, cols.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", "))),
                binds);
    }
}

// Sixty clients, two machines each, over every table a listing of the menu reads: their
// collections (today's but every sixth client's), installations, invoices, breakdowns, ledgers,
// planning, prospects, the company's sub-accounts and the regions' tax rates. Today is the test
// clock's 13/12/2026, the day the selectors' periods start on.
void buildWorld(Database &db)
{
    const QDate today(2026, 12, 13);
    QStringList companyCols{"Control", "Empresa", "EmpresaPredeterminada", "IvaS", "IvaR", "ClientesVarios"};
    QVariantList company{"E1", "RECREATIVOS DEL NORTE", 1, 21, 21, "4300000"};
    for (const char *account : {"Ingresos", "Gastos", "IvaReper", "IvaSop"})
        for (const char *type : {"A", "B", "J"})
            if (const QString col = QString::fromLatin1(account) + QString::fromLatin1(type);
                db.schema().get(QStringLiteral("Empresa")).column(col)) {
                companyCols << col;
                company << QStringLiteral("700%1").arg(companyCols.size());
            }
    insertRows(db, "Empresa", companyCols, {company});
    std::vector<QVariantList> rates;
    for (const char *region : {"Comunidad de Madrid", "Comunidad de Andalucía", "Comunidad de Castilla y León", "Comunidad Valenciana",
                               "Comunidad de Castilla - La Mancha", "Comunidad de Cataluña", "Comunidad de Galicia",
                               "Comunidad de Murcia", "Comunidad de Cantabria", "Junta de Extremadura"})
        rates.push_back({QString::fromUtf8(region), "B", 2026, 900});
    insertRows(db, "TarifasTasas", {"Comunidad", "Tipo", "Ejercicio", "Cuota"}, rates);
    insertRows(db, "Zonas", {"Zona"}, {{"NORTE"}});
    insertRows(db, "Empleados", {"Codigo", "Nombre", "INACTIVO"}, {{"PEPE", "PEPE PÉREZ", 0}});
    insertRows(db, "Fabricantes", {"Codigo", "Fabricante"}, {{"F1", "FABRICANTE UNO"}});
    insertRows(db, "Modelos", {"Codigo", "Modelo", "Fabricante"}, {{"GIGA", "GIGA BAR", "F1"}});

    const char *provinces[] = {"MADRID", "SEVILLA", "LEON", "VALENCIA", "TOLEDO", "BARCELONA", "LUGO", "MURCIA", "CANTABRIA", "BADAJOZ"};
    std::vector<QVariantList> clients, holders, prospects, vouchers, loans, events, invoices, lines, machines, installs, breakdowns,
        collections, hopper, loads, costs;
    for (int i = 1; i <= 60; ++i) {
        const QString c = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString nif = QStringLiteral("B%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString invoice = c + QStringLiteral("/2026/1");
        clients.push_back({c, QStringLiteral("BAR %1").arg(i), "CALLE MAYOR", "LEÓN", "PEPE", "NORTE", "E1", QStringLiteral("T%1").arg(i),
                           provinces[i % 10], nif, QStringLiteral("4100%1").arg(i)});
        holders.push_back({QStringLiteral("T%1").arg(i), QStringLiteral("TITULAR %1").arg(i)});
        prospects.push_back({QStringLiteral("POSIBLE %1").arg(i), "LEÓN", "PEPE", today.addDays(7)});
        vouchers.push_back({c, today.addDays(-12), 10, 0, 10});
        loans.push_back({c, today.addDays(-12), "PRÉSTAMO", 500, 0, 500});
        events.push_back({today, QTime(9, 0).addSecs(60 * i), "RECAUDACION", QStringLiteral("RECAUDAR ") + c, c, "PEPE"});
        invoices.push_back({invoice, invoice, today, c, QStringLiteral("BAR %1").arg(i), nif, "E1", 100, 2, 20, 4.2, 24.2});
        for (int m = 0; m < 2; ++m) {
            const QString q = QStringLiteral("%1").arg(i * 2 + m, 4, 10, QLatin1Char('0'));
            machines.push_back({q, "B", c, "E1", "GIGA", QStringLiteral("LE-") + q, QDate(2025, 6, 1), "Diaria", 1});
            installs.push_back({q, QDate(2025, 6, 1), c});
            lines.push_back({invoice, today, c, q, "GIGA", QStringLiteral("LE-") + q, "B", 100, 50, 50});
            breakdowns.push_back({c, today.addDays(-11), QTime(9, m), q, "NO FUNCIONA"});
            hopper.push_back({q, today, "CHEQUEO HOPPER", 100, c, 100});
            loads.push_back({q, today.addDays(-12), QTime(9, 0), "CARGA", c, 50, 0, 50});
            costs.push_back({q, today.addDays(-12), "REPARACIÓN", 30, 0, 30});
            for (const QDate &d : {QDate(2026, 10, 5), QDate(2026, 11, 5), i % 6 ? today : today.addDays(-12)})
                collections.push_back({d, QTime(10, 0), c, "NORTE", "PEPE", q, "GIGA", "B", "E1", "PEPE", 100 + i, 50, 10, 30});
        }
    }
    insertRows(db, "Clientes", {"Codigo", "Local", "Direccion", "Poblacion", "Recaudador", "Zona", "Empresa", "Titular2", "Provincia", "Nif",
                                "SubctaCliente"},
               clients);
    insertRows(db, "Titulares", {"Dni", "Titular"}, holders);
    insertRows(db, "ClientesPotenciales", {"Local", "Poblacion", "Comercial", "FProxVisita"}, prospects);
    insertRows(db, "Vales", {"Cliente", "Fecha", "Debe", "Haber", "Saldo"}, vouchers);
    for (const char *ledger : {"Prestamos", "PrestamosRec", "PrestamosPer", "ValesCarga"})
        insertRows(db, QString::fromLatin1(ledger), {"Cliente", "Fecha", "Concepto", "Debe", "Haber", "Saldo"}, loans);
    insertRows(db, "Even", {"Fecha", "Hora", "Tipo", "Breve", "Local", "Operario"}, events);
    insertRows(db, "Facturas", {"NumFra", "FacturaEmp", "Fecha", "CodLocal", "NomCliente", "Nif", "Control", "RecaudaB", "CantiMaqB",
                                "ServicioB", "IvaB", "TotalB"},
               invoices);
    insertRows(db, "Lineas", {"Factura", "Fecha", "Cli", "Maquina", "Modelo", "Permiso", "Tipo", "Bruto", "Local", "Neto"}, lines);
    insertRows(db, "MAQUINAS", {"Codigo", "Tipo", "Local", "Empresa", "Modelo", "Permiso", "FechaInsta", "TipoTasa", "ImporteTasa"}, machines);
    insertRows(db, "Instala", {"Maquina", "Fecha", "CodLocal"}, installs);
    insertRows(db, "Averias", {"Cliente", "Fecha", "Hora", "Maquina", "Tipo"}, breakdowns);
    insertRows(db, "Hopper", {"Maquina", "Fecha", "Concepto", "Importe", "Local", "Saldo"}, hopper);
    insertRows(db, "CargasMaq", {"Maquina", "Fecha", "Hora", "Concepto", "Local", "Debe", "Haber", "Saldo"}, loads);
    insertRows(db, "GastosMaq", {"Maquina", "Fecha", "Concepto", "Debe", "Haber", "Saldo"}, costs);
    insertRows(db, "Recauda", {"Fecha", "Hora", "CodLocal", "Zona", "Recaudador", "Maquina", "Modelo", "Tipo", "Empresa", "Comercial",
                               "EurBruto", "EurEmpresa", "EurTasas", "DiasMedias"},
               collections);
}

// One listing: a menu entry's window and, where the window opens with none chosen, each choice
// of its first exclusive group with nothing chosen; the world's first client and machine are
// typed where the window asks for one before it lists.
struct Listing {
    int entry = 0;
    int group = -1;    // among the window's button groups
    int choice = -1;   // among that group's enabled buttons
    bool codes = false;
    int pages = 0;     // as it builds with the server up
    QString name;

    QString encoded() const { return QStringLiteral("%1,%2,%3,%4,%5").arg(entry).arg(group).arg(choice).arg(int(codes)).arg(pages); }
    static Listing decoded(const QString &text)
    {
        const QStringList p = text.split(QLatin1Char(','));
        return {p.value(0).toInt(), p.value(1).toInt(), p.value(2).toInt(), p.value(3).toInt() != 0, p.value(4).toInt(), {}};
    }
};

QAbstractButton *pantallaOf(QDialog &d)
{
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>())
        if (b->text().remove(QLatin1Char('&')) == Pantalla)
            return b;
    return nullptr;
}

std::vector<QAbstractButton *> enabledButtons(const QButtonGroup &g)
{
    std::vector<QAbstractButton *> enabled;
    for (QAbstractButton *b : g.buttons())
        if (b->isEnabled())
            enabled.push_back(b);
    return enabled;
}

// The window's first exclusive group with nothing chosen as it first opens: the listing to make
// (a window kept for the whole run opens again on the last one chosen).
int listingGroup(QDialog &d)
{
    const QList<QButtonGroup *> groups = d.findChildren<QButtonGroup *>();
    for (int g = 0; g < groups.size(); ++g)
        if (groups[g]->exclusive() && !groups[g]->checkedButton())
            return g;
    return -1;
}

void typeCodes(QDialog &d)
{
    for (QLineEdit *e : d.findChildren<QLineEdit *>())
        if (e->isEnabled() && e->text().isEmpty() && e->objectName() == QLatin1String("EditLocal"))
            e->setText(QStringLiteral("00001"));
        else if (e->isEnabled() && e->text().isEmpty() && e->objectName() == QLatin1String("EditMaquina"))
            e->setText(QStringLiteral("0002"));
}

// Opens the window of `l`'s menu entry as the menu does, with `l`'s listing chosen in it (and
// its codes typed), names `l` and runs `with` on the window while it shows; nothing when the
// window has no "Pantalla".
void withListingWindow(Wiring &wiring, Listing &l, const std::function<void(QDialog &, QAbstractButton &pantalla)> &with)
{
    const shell::MenuEntry &e = shell::menuEntries()[size_t(l.entry)];
    ModalRunnerOverride runner([&](QDialog &d) {
        return test::runAsModal(d, [&] {
            QAbstractButton *pantalla = pantallaOf(d);
            if (!pantalla)
                return 0;
            l.name = e.window + QStringLiteral(" «") + e.caption.trimmed() + QStringLiteral("»");
            if (l.group >= 0) {
                QAbstractButton *choice = enabledButtons(*d.findChildren<QButtonGroup *>().at(l.group)).at(size_t(l.choice));
                choice->click();
                l.name += QStringLiteral(" [") + choice->text().simplified() + QStringLiteral("]");
            }
            if (l.codes)
                typeCodes(d);
            with(d, *pantalla);
            return 0;
        });
    });
    const test::RefuseOwnLoops closer;   // a search some entries open first
    wiring.windows().open(e.window, OpenRequest{e.mode, e.presets});
}

report::TFMiPrevio *shownPreview()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<report::TFMiPrevio *>(top); p && p->isVisible())
            return p;
    return nullptr;
}

// What a preview shows the user: its status line, whether a sheet is drawn, whether its view
// still reads a document, what it offers.
struct PreviewLook {
    QStringList status;
    bool sheet = false;
    bool scrolls = false;
    bool attached = false;
    bool printOrExport = false;
    int pages = 0;

    static PreviewLook of(report::TFMiPrevio &p)
    {
        PreviewLook l;
        for (QLabel *label : p.statusBar()->findChildren<QLabel *>())
            if (!label->text().trimmed().isEmpty())
                l.status << label->text();
        auto *view = p.findChild<report::PageView *>();
        l.sheet = view->widget()->isVisible();
        l.scrolls = view->verticalScrollBar()->maximum() > 0 || view->horizontalScrollBar()->maximum() > 0;
        l.attached = view->document() != nullptr;
        for (QAction *a : p.findChildren<QAction *>())
            if (a->toolTip() == QLatin1String("Imprimir") || a->toolTip().startsWith(QLatin1String("Exportar")))
                l.printOrExport = l.printOrExport || a->isEnabled();
        l.pages = p.pageCount();
        return l;
    }
};

// One press of "Pantalla": how its preview ended (finished and closed by the user once read, or
// left by its run and closed) and the messages of the press. `atFirstPage` runs once the preview
// shows its first page while the rest are made.
struct Press {
    bool previewed = false;
    bool finished = false;
    int pages = 0;
    std::optional<PreviewLook> left;
    QStringList messages;

    static Press run(test::TestEnv &env, QAbstractButton &pantalla, const std::function<void()> &atFirstPage = {},
                     const std::function<void(const report::Document &)> &built = {})
    {
        Press out;
        bool first = false;
        // Every turn of the event loop, as the preview lets the user act while it works.
        QTimer user;
        user.setInterval(0);
        user.callOnTimeout([&] {
            report::TFMiPrevio *p = shownPreview();
            if (!p)
                return;
            out.previewed = true;
            if (p->preparing()) {
                if (!first && p->findChild<report::PageView *>()->document()) {
                    first = true;
                    if (atFirstPage)
                        atFirstPage();
                }
                return;
            }
            out.finished = p->printEnabled();
            if (out.finished)
                out.pages = p->pageCount();
            const report::Document *doc = out.finished && built ? p->findChild<report::PageView *>()->document() : nullptr;
            if (doc)
                built(*doc);
            else
                out.left = PreviewLook::of(*p);
            p->close();
        });
        env.msg().clear();
        user.start();
        pantalla.click();
        user.stop();
        out.messages = env.msg().texts();
        return out;
    }
};

bool tellsTheLoss(const QStringList &messages)
{
    return messages.size() == 1 && messages.front().contains(QStringLiteral("servidor"));
}

// In a process of its own: each listing previewed while the server is killed, and again while
// it stops answering, as its first page shows; each time once more with the server back.
void runListings(const QStringList &encoded)
{
    test::TestEnv env;
    const DbConfig server = test::SharedDatabase::serverConfig(qEnvironmentVariable(DatabaseVariable));
    test::SilentRelay relay(server.port);
    env.session().useMainDatabase(relay.through(server, 1));
    env.session().openMain();
    env.login(User);
    // The message that tells the loss shows over the preview, which repaints under it.
    std::optional<PreviewLook> underMessage;
    env.msg().onShow = [&](const ScriptedMessageBox::Shown &) {
        if (report::TFMiPrevio *p = shownPreview()) {
            p->grab();
            underMessage = PreviewLook::of(*p);
        }
    };
    Wiring wiring(env.session());
    for (int i = 0; i < encoded.size(); ++i) {
        Listing l = Listing::decoded(encoded[i]);
        printf("[ LISTING %d ]\n", i);
        fflush(stdout);
        bool shown = false;
        withListingWindow(wiring, l, [&](QDialog &, QAbstractButton &pantalla) {
            shown = true;
            for (const bool killed : {true, false}) {
                SCOPED_TRACE(l.name.toStdString() + (killed ? " (server killed)" : " (server stopped answering)"));
                underMessage.reset();
                const Press lost = Press::run(env, pantalla, [&] {
                    if (killed)
                        relay.cut();
                    else
                        relay.silence();
                });
                ASSERT_TRUE(lost.previewed);
                if (lost.finished) {
                    // It had read all it needed before: whole, and whatever it asks afterwards
                    // tells the loss at most once.
                    EXPECT_EQ(lost.pages, l.pages);
                    EXPECT_LE(lost.messages.size(), 1) << lost.messages.join(QStringLiteral(" | ")).toStdString();
                } else {
                    printf("[ LOSS TOLD MID-BUILD %d ] %s%s\n", i, qPrintable(l.name), killed ? "" : " (stopped answering)");
                    EXPECT_TRUE(tellsTheLoss(lost.messages)) << lost.messages.join(QStringLiteral(" | ")).toStdString();
                    ASSERT_TRUE(underMessage.has_value());
                    ASSERT_TRUE(lost.left.has_value());
                    for (const PreviewLook &look : {*underMessage, *lost.left}) {
                        EXPECT_FALSE(look.attached) << "the view still reads the pages of the lost run";
                        EXPECT_FALSE(look.sheet) << "a blank sheet would stand for the listing";
                        EXPECT_EQ(look.status.join(QStringLiteral(" | ")), QString());
                        EXPECT_FALSE(look.printOrExport);
                        EXPECT_EQ(look.pages, 0);
                    }
                    EXPECT_FALSE(lost.left->scrolls) << "nothing to scroll";
                }
                // The server back: the next "Pantalla" builds the listing whole. A loss the run
                // did not meet is met by its first statement, a read or the making of its work
                // table: both run again on a new connection, since neither stores anything.
                relay.resume();
                QCoreApplication::processEvents();
                const Press again = Press::run(env, pantalla);
                EXPECT_TRUE(again.finished);
                EXPECT_EQ(again.pages, l.pages);
                EXPECT_EQ(again.messages.join(QStringLiteral(" | ")), QString());
            }
        });
        EXPECT_TRUE(shown) << l.encoded().toStdString();
    }
}

// The listings the menu's windows offer that build over the world with the server up; `built`
// sees each one's pages once built.
std::vector<Listing> buildableListings(test::TestEnv &env, QStringList &refused,
                                       const std::function<void(const Listing &, const report::Document &)> &built = {})
{
    const test::NoWindowLeft noneLeft;   // looks once the windows' wiring has gone
    Wiring wiring(env.session());
    std::vector<Listing> out;
    const auto &entries = shell::menuEntries();
    for (int entry = 0; entry < int(entries.size()); ++entry) {
        const shell::MenuEntry &e = entries[size_t(entry)];
        if (e.hidden || e.action != shell::EntryAction::OpenWindow || !wiring.windows().has(e.window))
            continue;
        int group = -1, choices = 0;
        bool listing = false;
        Listing probe{entry, -1, -1, false, 0, {}};
        withListingWindow(wiring, probe, [&](QDialog &d, QAbstractButton &) {
            listing = true;
            group = listingGroup(d);
            if (group >= 0)
                choices = int(enabledButtons(*d.findChildren<QButtonGroup *>().at(group)).size());
        });
        if (!listing)
            continue;
        for (int c = group >= 0 ? 0 : -1; c < choices; ++c) {
            Listing l{entry, group, c, false, 0, {}};
            for (bool codes : {false, true}) {
                l.codes = codes;
                Press p;
                withListingWindow(wiring, l, [&](QDialog &, QAbstractButton &pantalla) {
                    p = Press::run(env, pantalla, {}, [&](const report::Document &doc) {
                        if (built)
                            built(l, doc);
                    });
                });
                if (p.finished) {
                    l.pages = p.pages;
                    out.push_back(l);
                    break;
                }
                // Refused before any preview: perhaps it asks for a client or a machine first.
                if (codes || p.previewed)
                    refused << l.name + QStringLiteral(": ") + p.messages.join(QStringLiteral(" | ")).left(100);
            }
        }
    }
    return out;
}

} // namespace preview_server_loss_test

TEST(PreviewServerLoss, EveryListingToldOnceLeftEmptyAndBuiltAgain)
{
    if (!test::SharedDatabase::serverAvailable())
        GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
    if (qEnvironmentVariableIsSet(ListingsVariable)) {
        runListings(qEnvironmentVariable(ListingsVariable).split(QLatin1Char(';')));
        return;
    }
    test::SessionOnServer world(buildWorld);
    QStringList refused;
    // Each listing's workbook, read back, holds every amount, count and date as a number or a
    // date with its format, never as the text a layout formatted (a spreadsheet adds them up).
    std::map<QString, QStringList> figuresAsText;
    const std::vector<Listing> listings = buildableListings(world.env, refused, [&](const Listing &l, const report::Document &doc) {
        if (const QStringList t = test::figuresAsText(doc); !t.isEmpty())
            figuresAsText[l.name] = t.mid(0, 3);
    });
    for (const QString &r : refused)
        printf("not built over this world: %s\n", qPrintable(r));
    for (const auto &[name, cells] : figuresAsText)
        ADD_FAILURE() << name.toStdString() << ": " << cells.join(QStringLiteral(" | ")).toStdString();
    // Most of the menu's listings build over the world; the telemetry's need their server.
    EXPECT_GT(listings.size(), 40u);

    // The listings run in another process, started again after the one that crashed it.
    int toldMidBuild = 0;
    for (size_t from = 0; from < listings.size();) {
        QStringList encoded;
        for (size_t i = from; i < listings.size(); ++i)
            encoded << listings[i].encoded();
        QProcess child;
        QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
        childEnv.insert(QString::fromLatin1(ListingsVariable), encoded.join(QLatin1Char(';')));
        childEnv.insert(QString::fromLatin1(DatabaseVariable), world.main->server->config().database);
        // Freed memory is overwritten at once instead of kept aside for reuse, so a read of it
        // crashes every time rather than now and then.
        childEnv.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=165"));
        child.setProcessEnvironment(childEnv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PreviewServerLoss.EveryListingToldOnceLeftEmptyAndBuiltAgain")});
        ASSERT_TRUE(child.waitForStarted());
        child.waitForFinished(500000);
        const QString output = QString::fromUtf8(child.readAll());
        toldMidBuild += int(output.count(QStringLiteral("[ LOSS TOLD MID-BUILD ")));
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("[ LOSS")) || line.startsWith(QLatin1String("the loss")))
                printf("%s\n", qPrintable(line));
        const qsizetype at = output.lastIndexOf(QStringLiteral("[ LISTING "));
        const size_t last = at < 0 ? from : from + size_t(output.mid(at + 10).section(QLatin1Char(' '), 0, 0).toInt());
        if (child.exitStatus() == QProcess::CrashExit) {
            ADD_FAILURE() << "the program crashed in " << listings[last].name.toStdString() << ":\n"
                          << output.mid(at).toStdString();
            from = last + 1;
            continue;
        }
        if (child.exitCode() != 0) {
            ADD_FAILURE() << output.toStdString();
        }
        break;
    }
    printf("%zu listings, each with the server killed and stopped; the build itself met the loss %d times\n", listings.size(), toldMidBuild);
    // The bulletins read each machine's last collections as their pages are made.
    EXPECT_GE(toldMidBuild, 1);
}
