#include <QApplication>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/database.h"
#include "shell/ui/due_date_window.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::shell;

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }
QVariant D(int y, int m, int d) { return QDate(y, m, d); }

QStringList column(QTableWidget *g, int col = 0)
{
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << g->item(r, col)->text();
    return out;
}

// Closes the next modal window as soon as it shows, and counts it.
struct ModalCloser {
    int shown = 0;
    void arm()
    {
        QTimer::singleShot(0, [this] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                ++shown;
                w->close();
            }
        });
    }
};

// Today is 13/12/2026; the company looks 10 days ahead for machines and 20 for clients.
struct Warnings : ::testing::Test {
    test::TestEnv env;

    void SetUp() override
    {
        execute(env.db(), S("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada, Clock1, Clock2) "
                            "VALUES ('E1', 'RECREATIVOS', 1, 10, 20)"));
        struct M { const char *code; QVariant local, permiso, revision, vto, inactivo; };
        const QVariant null;
        const M machines[] = {
            {"M001", S("C0001"), D(2026, 11, 1), null, null, 0},   // already expired
            {"M002", S("C0001"), null, D(2026, 12, 23), null, 0},  // inspection on the horizon
            {"M003", S("C0001"), null, null, D(2026, 12, 24), 0},  // a day beyond
            {"M004", S("99999"), D(2026, 11, 1), null, null, 0},   // warehouse
            {"M005", S("99998"), D(2026, 11, 1), null, null, 0},   // scrapyard
            {"M006", S("C0001"), D(2026, 11, 1), null, null, 1},   // inactive
            {"M007", null, D(2026, 12, 14), null, null, null},     // empty place and flag
            {"M008", S("C0001"), null, null, null, 0},             // no dates at all
        };
        for (const M &m : machines)
            execute(env.db(), S("INSERT INTO MAQUINAS (Codigo, Modelo, Local, VtoPermiso, ConFProxima, Vto, Inactivo) "
                                "VALUES (:c, 'CIRSA', :l, :p, :r, :v, :i)"),
                    {{S(":c"), S(m.code)}, {S(":l"), m.local}, {S(":p"), m.permiso}, {S(":r"), m.revision},
                     {S(":v"), m.vto}, {S(":i"), m.inactivo}});
        struct C { const char *code; const char *name; QVariant fvto, marca; };
        const C clients[] = {
            {"C0001", "BAR UNO", D(2026, 12, 31), null},     // empty mark
            {"C0002", "BAR DOS", D(2026, 11, 30), S("I")},   // inactive
            {"C0003", "BAR TRES", D(2027, 2, 1), S("")},     // beyond
            {"C0004", "BAR CUATRO", D(2026, 12, 1), S("")},
        };
        for (const C &c : clients)
            execute(env.db(), S("INSERT INTO Clientes (Codigo, Local, FVto, Marca) VALUES (:c, :n, :f, :m)"),
                    {{S(":c"), S(c.code)}, {S(":n"), S(c.name)}, {S(":f"), c.fvto}, {S(":m"), c.marca}});
        struct A { const char *id; const char *local; QVariant vto; };
        const A auths[] = {{"A-1", "C0001", D(2026, 12, 20)}, {"A-2", "C0002", D(2026, 1, 1)}, {"A-3", "C0003", D(2027, 5, 1)}};
        for (const A &a : auths)
            execute(env.db(), S("INSERT INTO Id (Id, Local, Vto, Activo) VALUES (:i, :l, :v, 1)"),
                    {{S(":i"), S(a.id)}, {S(":l"), S(a.local)}, {S(":v"), a.vto}});
        struct E { QVariant fecha; const char *hora; const char *breve; int aviso; };
        const E events[] = {{D(2026, 12, 13), "09:30:00", "Revisar M001", 1},
                            {D(2026, 12, 13), "08:00:00", "Sin aviso", 0},
                            {D(2026, 12, 14), "08:00:00", "Mañana", 1}};
        for (const E &e : events)
            execute(env.db(), S("INSERT INTO Even (Fecha, Hora, Tipo, Breve, Aviso) VALUES (:f, :h, 'LLAMADA', :b, :a)"),
                    {{S(":f"), e.fecha}, {S(":h"), S(e.hora)}, {S(":b"), S(e.breve)}, {S(":a"), e.aviso}});
    }
};

} // namespace

TEST_F(Warnings, ListsWhatFallsDueWithinTheCompanysHorizons)
{
    TFAlarmas w(env.session());
    ASSERT_TRUE(w.load());
    EXPECT_EQ(10, w.diasMaquinas()->value());
    EXPECT_EQ(20, w.diasClientes()->value());
    EXPECT_EQ((QStringList{S("M002"), S("M001"), S("M007")}), column(w.grid(0)));
    EXPECT_EQ((QStringList{S(""), S("01/11/2026"), S("14/12/2026")}), column(w.grid(0), 5));
    EXPECT_EQ((QStringList{S("C0004"), S("C0001")}), column(w.grid(1)));
    EXPECT_EQ((QStringList{S("01/12/2026"), S("31/12/2026")}), column(w.grid(1), 2));
    EXPECT_EQ((QStringList{S("C0001")}), column(w.grid(2)));
    EXPECT_EQ((QStringList{S("BAR UNO")}), column(w.grid(2), 1));
    EXPECT_EQ((QStringList{S("A-1")}), column(w.grid(2), 2));
    EXPECT_EQ((QStringList{S("09:30")}), column(w.grid(3)));
    EXPECT_EQ((QStringList{S("Revisar M001")}), column(w.grid(3), 2));
    EXPECT_TRUE(env.msg().shown().empty());
}

TEST_F(Warnings, ChangingTheDaysRereadsOnlyForThisShowing)
{
    TFAlarmas w(env.session());
    ASSERT_TRUE(w.load());
    w.diasMaquinas()->setValue(1);   // by tomorrow or earlier
    EXPECT_EQ((QStringList{S("M001"), S("M007")}), column(w.grid(0)));
    w.diasMaquinas()->setValue(11);
    EXPECT_EQ(4, w.rowCount(0));
    w.diasClientes()->setValue(60);
    EXPECT_EQ((QStringList{S("C0004"), S("C0001"), S("C0003")}), column(w.grid(1)));
    EXPECT_EQ(1, w.rowCount(2));   // A-3 expires later still
    // Nothing is stored: the next showing starts from the company's days again.
    TFAlarmas again(env.session());
    ASSERT_TRUE(again.load());
    EXPECT_EQ(10, again.diasMaquinas()->value());
}

TEST_F(Warnings, HorizonsOfAnEmptyOrOddCompanyRecord)
{
    const struct { QVariant clock1, clock2; int machines, clients; } cases[] = {
        {QVariant(), QVariant(), 15, 15},
        {0, 5000, 1, 1000},
        {3, 7, 3, 7},
    };
    for (const auto &c : cases) {
        execute(env.db(), S("UPDATE Empresa SET Clock1 = :a, Clock2 = :b"), {{S(":a"), c.clock1}, {S(":b"), c.clock2}});
        env.session().empresa().isActive() ? env.session().empresa().refresh() : env.session().empresa().open();
        const auto h = DueDateWarnings(env.session()).horizons();
        EXPECT_EQ(c.machines, h.machineDays);
        EXPECT_EQ(c.clients, h.clientDays);
    }
}

TEST_F(Warnings, StartupShowsTheWindowOnlyWhenSomethingIsDue)
{
    ModalCloser closer;
    closer.arm();
    EXPECT_TRUE(showDueDateWarnings(env.session(), nullptr));
    EXPECT_EQ(1, closer.shown);

    for (const char *sql : {"DELETE FROM MAQUINAS", "DELETE FROM Clientes", "DELETE FROM Id", "DELETE FROM Even"})
        execute(env.db(), S(sql));
    closer.arm();
    EXPECT_TRUE(showDueDateWarnings(env.session(), nullptr));
    QApplication::processEvents();
    EXPECT_EQ(1, closer.shown);
    EXPECT_TRUE(env.msg().shown().empty());
}

// A database that cannot be read is said, not shown as "nothing due"; the lists that could be
// read still show.
TEST_F(Warnings, ADatabaseErrorIsReportedOnce)
{
    execute(env.db(), S("DROP TABLE Even"));
    execute(env.db(), S("DROP TABLE Id"));
    TFAlarmas w(env.session());
    EXPECT_FALSE(w.load());
    ASSERT_EQ(1u, env.msg().shown().size());
    EXPECT_EQ(MsgKind::Error, env.msg().shown().front().kind);
    EXPECT_TRUE(env.msg().last().contains(S("vencimientos"))) << env.msg().last().toStdString();
    EXPECT_EQ(3, w.rowCount(0));

    env.msg().clear();
    ModalCloser closer;
    closer.arm();
    EXPECT_FALSE(showDueDateWarnings(env.session(), nullptr));
    EXPECT_EQ(1u, env.msg().shown().size());
}
