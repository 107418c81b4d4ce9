#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "machines/ui/install_window.h"
#include "platform/ui/input_edits.h"
#include "machines/ui/machine_search_window.h"
#include "machines/ui/machines_windows.h"
#include "parties/ui/clients_resident.h"
#include "platform/database.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

inline namespace install_window_test {

class InstallWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        for (auto [codigo, local] : {std::pair{"00010", "BAR PEPE"}, std::pair{"00020", "BAR LUIS"}})
            execute(env.db(), "INSERT INTO Clientes (Codigo, Local) VALUES (:c, :l)", {{":c", codigo}, {":l", local}});
        machine("M001", "B", "00010");
        machine("M002", "B", "99999");
        execute(env.db(), "UPDATE MAQUINAS SET IMEI = '123456' WHERE Codigo = 'M001'");
        voucher("M001", 30);
        hooks = registerWindows(windows, env.session(), clients);
        hooks->ubicacionTelemetria = [this](const QString &m) { located << m; };
    }
    void machine(const QString &codigo, const QString &tipo, const QString &local)
    {
        execute(env.db(),
                "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo, Entrada1, Salida1) "
                "VALUES (:c, :t, :l, 'MOD', 'EMP', 'SI', 1000, 400)",
                {{":c", codigo}, {":t", tipo}, {":l", local}});
    }
    void voucher(const QString &maquina, double saldo)
    {
        execute(env.db(), "INSERT INTO CargasMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES (:m, '2026-12-01', 'CARGA HOPPER', :s, :s)",
                {{":m", maquina}, {":s", saldo}});
    }
    QString get(const QString &field, const QString &codigo = "M001")
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM MAQUINAS WHERE Codigo = :c").arg(field), {{":c", codigo}}).toString();
    }
    int count(const QString &sql) { return scalar(env.db(), sql).toInt(); }
    // What the history holds: "Maquina CodLocal <- CodOrigen Entrada".
    QStringList history()
    {
        QStringList out;
        SqlQuery q(env.db(), "SELECT Maquina, CodLocal, CodOrigen, Entrada FROM Instala ORDER BY Maquina, Fecha");
        q.exec();
        while (q.next())
            out << QStringLiteral("%1 %2 <- %3 %4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                        q.value(3).toString());
        return out;
    }
    // Opens the installation dialog as the clients window's page does.
    void openInstala(int mode, const QString &maquina, const QString &cliente, std::function<void(TFInstala &)> use)
    {
        ModalRunnerOverride run([&](QDialog &d) {
            auto &w = dynamic_cast<TFInstala &>(d);
            w.show();
            use(w);
            return w.result();
        });
        OpenRequest r{mode, presets({{preset::Machine, maquina}, {preset::Client, cliente}})};
        r.onPick = [this](const QVariantMap &p) { picked << p.value(QString::fromUtf8(pick::Code)).toString(); };
        windows.open("TFInstala", r);
    }

    test::TestEnv env;
    WindowRegistry windows;
    std::shared_ptr<parties::ClientsResident> clients = std::make_shared<parties::ClientsResident>(env.session(), windows);
    std::shared_ptr<MachinesHooks> hooks;
    QStringList located;
    QStringList picked;
};

} // namespace

// The clients window's install button opens the machine search in mode 0 with its client: the
// pick opens the dialog on that machine and client, and accepting installs it there and asks
// for the machine's telemetry location; the voucher balance goes to a machine chosen in the
// destination search.
TEST_F(InstallWindow, TheSearchsPickInstallsTheMachineAtTheClient)
{
    QStringList seen;
    ModalRunnerOverride run([&](QDialog &d) {
        d.show();
        seen << d.objectName();
        if (auto *search = qobject_cast<TFBuscaMaquinas *>(&d)) {
            if (d.objectName() == "TFBuscaDestino") {
                QTest::keyClicks(search->EditBusca, "M002");
                search->selectCurrent();
                return d.result();
            }
            QTest::keyClicks(search->EditBusca, "M001");
            search->selectCurrent();
            EXPECT_FALSE(search->isVisible()) << "the search closes with the installation";
            return d.result();
        }
        auto &w = dynamic_cast<TFInstala &>(d);
        EXPECT_EQ(w.mode(), InstallMode::Cliente);
        EXPECT_EQ(w.Titulo->text(), "Datos de instalación en Cliente");
        EXPECT_EQ(w.cOrigen->text(), "Origen:   00010 BAR PEPE");
        EXPECT_EQ(w.cDestino->text(), "Destino: 00020 BAR LUIS");
        EXPECT_EQ(w.EditSaldoVales->text(), "30,00");
        EXPECT_TRUE(w.GrupoHopper->isEnabled());
        w.CheckSaldoVales2->click();
        EXPECT_FALSE(w.CheckSaldoVales->isChecked());
        w.BotonDestino->click();
        EXPECT_EQ(w.EditMaquina->text(), "M002");
        w.EditMargen->setText("30");
        // The date is typed like any other date box.
        w.EditFecha->selectAll();
        QTest::keyClicks(w.EditFecha, "30112026");
        w.BotonAceptar->click();
        return w.result();
    });
    windows.open("TFBuscaMaquinas", OpenRequest{0, presets({{preset::Client, "00020"}})});
    EXPECT_EQ(seen, (QStringList{"TFBuscaMaquinas", "TFInstala", "TFBuscaDestino"}));
    EXPECT_EQ(get("Local"), "00020");
    EXPECT_EQ(get("Margen"), "30");
    EXPECT_EQ(history(), QStringList{"M001 00020 <- 00010 1000"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Instala WHERE Fecha = '2026-11-30'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CargasMaq WHERE Maquina = 'M002' AND Debe = 30 AND Saldo = 30"), 1);
    EXPECT_EQ(located, QStringList{"M001"});
    EXPECT_EQ(env.msg().texts(), QStringList());
}

// The page's withdrawal buttons open the dialog in modes 1 and 2; accepting moves the machine
// with the counter typed into the dialog, and only a machine sent to the warehouse is located
// again on the telemetry server.
TEST_F(InstallWindow, AWithdrawalWritesTheRowsOfItsPlace)
{
    struct Case {
        int mode;
        const char *titulo, *destino, *local, *inactivo;
        QStringList located;
    };
    const Case cases[] = {
        {1, "Datos de instalación en Almacén", "Destino: 99999 ALMACEN", "99999", "0", {"M001"}},
        {2, "Datos de instalación en Desguace", "Destino: 99998 DESGUACE", "99998", "1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.local);
        execute(env.db(), "DELETE FROM Instala");
        execute(env.db(), "UPDATE MAQUINAS SET Local = '00010', Inactivo = 0, Entrada1 = 1000 WHERE Codigo = 'M001'");
        located.clear();
        picked.clear();
        openInstala(c.mode, "M001", "00010", [&](TFInstala &w) {
            EXPECT_EQ(w.Titulo->text(), c.titulo);
            EXPECT_EQ(w.cOrigen->text(), "Origen:   00010 BAR PEPE");
            EXPECT_EQ(w.cDestino->text(), c.destino);
            EXPECT_FALSE(w.GrupoHopper->isEnabled());
            w.EditEntrada->selectAll();
            QTest::keyClicks(w.EditEntrada, "1500");
            w.BotonAceptar->click();
        });
        EXPECT_EQ(get("Local"), c.local);
        EXPECT_EQ(get("Inactivo"), c.inactivo);
        EXPECT_EQ(get("Entrada1"), "1500");
        EXPECT_EQ(history(), QStringList{QStringLiteral("M001 %1 <- 00010 1500").arg(c.local)});
        // The balance went to the client the machine left, and its voucher history is gone.
        EXPECT_EQ(count("SELECT COUNT(*) FROM ValesCarga WHERE Cliente = '00010' AND Debe = 30"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM CargasMaq WHERE Maquina = 'M001'"), 0);
        EXPECT_EQ(located, c.located);
        EXPECT_EQ(picked, QStringList{"M001"});
        execute(env.db(), "DELETE FROM ValesCarga");
        voucher("M001", 30);
    }
}

// The counters typed key by key with the thousands' dot are the thousands they show: stored so
// on the machine and in the move's history.
TEST_F(InstallWindow, CountersTypedWithTheThousandsDotAreStoredAsTheyShow)
{
    const struct {
        const char *entrada, *salida;   // typed key by key
        const char *shown;              // Entrada as the box shows it typed
        const char *stored[2];          // Entrada1, Salida1
    } cases[] = {
        {"25.000", "20.000", "25.000", {"25000", "20000"}},
        {"8.000", "12.345", "8.000", {"8000", "12345"}},
        {"1.234,5", "12.5", "1.234,5", {"1234.5", "12.5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entrada);
        execute(env.db(), "DELETE FROM Instala");
        execute(env.db(), "UPDATE MAQUINAS SET Local = '00010', Inactivo = 0, Entrada1 = 1000, Salida1 = 400 WHERE Codigo = 'M001'");
        env.msg().clear();
        openInstala(1, "M001", "00010", [&](TFInstala &w) {
            for (auto [box, typed] : {std::pair{w.EditEntrada, c.entrada}, std::pair{w.EditSalida, c.salida}}) {
                box->setFocus();
                box->selectAll();
                QTest::keyClicks(box, QString::fromLatin1(typed));
            }
            EXPECT_EQ(w.EditEntrada->text(), QString::fromLatin1(c.shown));
            w.BotonAceptar->click();
        });
        EXPECT_EQ(env.msg().texts(), QStringList());
        EXPECT_EQ(get("Entrada1"), c.stored[0]);
        EXPECT_EQ(get("Salida1"), c.stored[1]);
        EXPECT_EQ(history(), QStringList{QStringLiteral("M001 99999 <- 00010 %1").arg(QString::fromLatin1(c.stored[0]))});
        execute(env.db(), "DELETE FROM ValesCarga");
        voucher("M001", 30);
    }
}

// A counter box showing what it refuses is said at "Instalar", once, and kept: the machine is not
// installed with what its record held before the typing (the typing's start, or the record's).
TEST_F(InstallWindow, ACounterShowingWhatItRefusesIsSaidNotInstalled)
{
    enum Way { Typed, UndoneAndRedone, Pasted };
    const struct {
        Way way;
        const char *text;
        const char *said;
    } cases[] = {
        {Typed, "1.2.3", "Contador de Entrada: '1,2.3' lleva un punto tras la coma de los decimales: escriba la coma antes de los "
                         "decimales y, si acaso, puntos entre los miles (1.234,56)."},
        // Redone, its dot is no longer the one its keys typed: what it shows reads both ways.
        {UndoneAndRedone, "25.000", "Contador de Entrada: '25.000' puede ser 25000 o 25,000: escriba la coma antes de los decimales."},
        {Pasted, "25.000", "Contador de Entrada: '25.000' puede ser 25000 o 25,000: escriba la coma antes de los decimales."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        env.msg().clear();
        QApplication::clipboard()->setText(QString::fromLatin1(c.text));
        openInstala(1, "M001", "00010", [&](TFInstala &w) {
            QLineEdit *box = w.EditEntrada;
            box->setFocus();
            box->selectAll();
            if (c.way == Pasted) {
                QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(box, QString::fromLatin1(c.text));
            }
            if (c.way == UndoneAndRedone) {
                QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
                QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            }
            ASSERT_EQ(box->text(), QString::fromLatin1(c.way == Typed ? "1,2.3" : c.text));
            QTest::mouseClick(w.BotonAceptar, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(c.said)});
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(box->text(), QString::fromLatin1(c.way == Typed ? "1,2.3" : c.text));
            // Put back, the dialog is left as any other.
            QTest::keyClick(box, Qt::Key_Escape);
            QTest::mouseClick(w.BotonNo, Qt::LeftButton);
        });
        QApplication::processEvents();
        EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_EQ(get("Entrada1"), "1000");
        EXPECT_EQ(get("Local"), "00010");
        EXPECT_EQ(history(), QStringList{});
    }
}

// A refused acceptance shows its message, writes nothing and keeps the dialog open; cancelling
// afterwards leaves everything as it was.
TEST_F(InstallWindow, BadInputIsReportedAndNothingIsWritten)
{
    struct Case {
        const char *name;
        int mode;
        const char *margen, *tasa;
        bool otraMaquina;
        MsgKind kind;
        const char *fecha = "";   // typed over the proposed date
    };
    const Case cases[] = {
        {"margin with decimals", 0, "1,5", "5", false, MsgKind::Error},
        {"margin with letters", 0, "1a", "5", false, MsgKind::Error},
        {"tax with letters", 0, "10", "5x", false, MsgKind::Error},
        {"transfer to no machine", 0, "10", "5", true, MsgKind::Warning},
        {"withdrawal transferring to no machine", 1, "0", "0", true, MsgKind::Warning},
        {"impossible date", 0, "10", "5", false, MsgKind::Warning, "31022026"},
        {"half-typed date", 0, "10", "5", false, MsgKind::Warning, "3011"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.msg().clear();
        openInstala(c.mode, "M001", c.mode == 0 ? "00020" : "00010", [&](TFInstala &w) {
            w.EditMargen->setText(c.margen);
            w.EditImporteTasa->setText(c.tasa);
            w.EditInicial->setText("50");
            if (c.otraMaquina)
                w.CheckSaldoVales2->click();
            if (*c.fecha) {
                w.EditFecha->selectAll();
                QTest::keyClicks(w.EditFecha, c.fecha);
            }
            w.BotonAceptar->click();
            EXPECT_TRUE(w.isVisible());
            w.BotonNo->click();
        });
        ASSERT_EQ(env.msg().shown().size(), 1u);
        EXPECT_EQ(env.msg().shown()[0].kind, c.kind);
        if (c.otraMaquina) {
            EXPECT_EQ(env.msg().last(), MachineInstallation::NoDestino);
        }
        EXPECT_EQ(get("Local"), "00010");
        EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM Instala) + (SELECT COUNT(*) FROM Hopper) + (SELECT COUNT(*) FROM ValesCarga)"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM CargasMaq"), 1);
        EXPECT_EQ(located, QStringList());
        EXPECT_EQ(picked, QStringList());
    }
}
