#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "machines/installation_history.h"
#include "machines/ui/installation_history_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Two clients; machine 0001 went from BAR UNO to BAR DOS, machine 0002 is at BAR UNO, machine
// 0003 never moved.
struct History {
    test::TestEnv env;

    explicit History(int nivel = 5)
    {
        env.addUser(QStringLiteral("Ana"), nivel);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Permiso, Guia, FechaInsta) VALUES "
                                         "('0001', 'B', '00002', 'CIRSA', 'E', 'P-1', 'G-1', '2026-06-01'), "
                                         "('0002', 'A', '00001', 'FRANCO', 'E', 'P-2', 'G-2', '2026-03-01'), "
                                         "('0003', 'A', '99999', 'FRANCO', 'E', 'P-3', 'G-3', NULL)"));
        execute(env.db(), QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, CodOrigen, LocalOrigen, Modelo, Tipo, Entrada, Salida) VALUES "
                                         "('0001', '2026-01-10', '00001', 'BAR UNO', '99999', 'ALMACEN', 'CIRSA', 'B', 100, 50), "
                                         "('0001', '2026-06-01', '00002', 'BAR DOS', '00001', 'BAR UNO', 'CIRSA', 'B', 300, 120), "
                                         "('0002', '2026-03-01', '00001', 'BAR UNO', '99999', 'ALMACEN', 'FRANCO', 'A', 10, 0)"));
    }
    QString text(TFHistoInstala &w, const char *edit) { return w.findChild<QLineEdit *>(QString::fromLatin1(edit))->text(); }
};

} // namespace

TEST(InstallationHistory, EachModeListsItsRowsUnderItsTitle)
{
    History h;
    struct Case {
        int mode;
        const char *code;
        const char *title;
        QStringList machines;   // Maquina of each row, in order
        const char *ubicacion;  // where the first row's machine is now
    } cases[] = {
        {1, "0001", "Histórico de instalaciones de Máquina  0001  CIRSA", {"0001", "0001"}, "BAR DOS"},
        {3, "0001", "Histórico de instalaciones de Máquina  0001  CIRSA", {"0001", "0001"}, "BAR DOS"},
        {2, "00001", "Histórico de instalaciones en Cliente  00001  BAR UNO", {"0001", "0002"}, "BAR DOS"},
        {3, "0003", "Histórico de instalaciones de Máquina  0003  FRANCO", {}, ""},
    };
    for (const auto &c : cases) {
        const std::string where = std::to_string(c.mode) + " " + c.code;
        TFHistoInstala w(h.env.session(), c.mode, QString::fromLatin1(c.code));
        EXPECT_EQ(w.titleText(), QString::fromUtf8(c.title)) << where;
        QStringList machines;
        Dataset &rows = w.history().instala();
        for (int i = 0; i < rows.recordCount(); ++i)
            machines << rows.rowValues(i).value(rows.def().columnIndex("Maquina")).toString();
        EXPECT_EQ(machines, c.machines) << where;
        EXPECT_EQ(w.grid()->model()->rowCount(), c.machines.size()) << where;
        EXPECT_EQ(h.text(w, "EditUbicacion"), QString::fromUtf8(c.ubicacion)) << where;
    }
}

TEST(InstallationHistory, ByClientTheCurrentMachineGroupFollowsTheSelectedRow)
{
    History h;
    TFHistoInstala w(h.env.session(), InstallationHistory::Client, QStringLiteral("00001"));
    EXPECT_EQ(h.text(w, "EditPermiso"), QStringLiteral("P-1"));
    EXPECT_EQ(h.text(w, "EditUbicacion"), QStringLiteral("BAR DOS"));
    EXPECT_EQ(h.text(w, "EditFechaInsta"), QStringLiteral("01/06/2026"));
    w.navigator()->click(DbNavigator::Next);
    EXPECT_EQ(h.text(w, "EditPermiso"), QStringLiteral("P-2"));
    EXPECT_EQ(h.text(w, "EditGuia"), QStringLiteral("G-2"));
    EXPECT_EQ(h.text(w, "EditUbicacion"), QStringLiteral("BAR UNO"));
    EXPECT_EQ(h.text(w, "EditOrigen"), QStringLiteral("ALMACEN"));
}

TEST(InstallationHistory, NoHistoryLeavesTheCurrentMachineFieldsEmpty)
{
    History h;
    TFHistoInstala w(h.env.session(), InstallationHistory::Machine, QStringLiteral("0003"));
    // Dates show their empty mask.
    for (const char *e : {"EditFechaInsta", "EditUbicacion", "EditPermiso", "EditGuia", "EditFecha"})
        EXPECT_EQ(h.text(w, e).remove(QLatin1Char(' ')).remove(QLatin1Char('/')), QString()) << e;
}

TEST(InstallationHistory, RowsFollowTheOpenersBrowseOnlyRight)
{
    struct Case {
        int process;   // the right set to browse-only
        int mode;
        int mask;
    } cases[] = {
        {101, 1, nav::BrowseSet}, {101, 2, nav::BrowseSet}, {101, 3, nav::FullSet},
        {201, 3, nav::BrowseSet}, {201, 1, nav::FullSet},
    };
    for (const auto &c : cases) {
        History h(3);
        h.env.setRight(c.process, 0, 4);
        TFHistoInstala w(h.env.session(), c.mode, c.mode == 2 ? QStringLiteral("00001") : QStringLiteral("0001"));
        EXPECT_EQ(w.navigator()->visibleButtons(), c.mask) << c.process << " " << c.mode;
        EXPECT_EQ(w.findChild<QLineEdit *>("EditEntrada")->isReadOnly(), c.mask == nav::BrowseSet) << c.process << " " << c.mode;
    }
}

TEST(InstallationHistory, DeleteAsksAndARepeatedDateStaysInEdit)
{
    History h;
    TFHistoInstala w(h.env.session(), InstallationHistory::Machine, QStringLiteral("0001"));
    h.env.msg().answer(MsgResult::No);
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(h.env.msg().last(), QString::fromUtf8(InstallationHistory::DeleteQuestion));
    EXPECT_EQ(scalar(h.env.db(), "SELECT COUNT(*) FROM Instala WHERE Maquina = '0001'").toInt(), 2);

    // A new row starts on the machine; the same date again is refused and stays typed.
    w.navigator()->click(DbNavigator::Insert);
    Dataset &rows = w.history().instala();
    EXPECT_EQ(rows.field("Maquina").asString(), QStringLiteral("0001"));
    rows.setValue("Fecha", QDate(2026, 1, 10));
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(h.env.msg().last(), QString::fromUtf8(InstallationHistory::DuplicateRow));
    EXPECT_EQ(rows.state(), DsState::Insert);
    rows.setValue("Fecha", QDate(2026, 2, 10));
    w.navigator()->click(DbNavigator::Post);
    EXPECT_EQ(scalar(h.env.db(), "SELECT COUNT(*) FROM Instala WHERE Maquina = '0001'").toInt(), 3);

    h.env.msg().answer(MsgResult::Yes);
    w.navigator()->click(DbNavigator::Delete);
    EXPECT_EQ(scalar(h.env.db(), "SELECT COUNT(*) FROM Instala WHERE Maquina = '0001'").toInt(), 2);
}

TEST(InstallationHistory, MachineWindowButtonOpensItOnItsMachine)
{
    History h;
    WindowRegistry windows;
    registerWindows(windows, h.env.session());
    TFMaquinas m(h.env.session(), windows);
    OpenRequest r;
    r.mode = 1;
    r.setPreset(preset::Code, QStringLiteral("0002"));
    m.prepare(r);
    QStringList titles;
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *w = qobject_cast<TFHistoInstala *>(&d))
            titles << w->titleText();
        return int(QDialog::Rejected);
    });
    auto *button = m.findChild<QPushButton *>("BotonHistoInstala");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    // The clients window's buttons name the machine or the client the same way.
    OpenRequest byClient;
    byClient.mode = InstallationHistory::Client;
    byClient.setPreset(preset::Client, QStringLiteral("00002"));
    windows.open(QStringLiteral("TFHistoInstala"), byClient);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Histórico de instalaciones de Máquina  0002  FRANCO"),
                                   QStringLiteral("Histórico de instalaciones en Cliente  00002  BAR DOS")}));
    m.finish();
}
