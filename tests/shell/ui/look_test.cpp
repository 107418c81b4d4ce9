#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/pending_edit.h"
#include "platform/ui/skins.h"
#include "shell/background.h"
#include "shell/ui/help_window.h"
#include "shell/launchers.h"
#include "shell/ui/look_windows.h"
#include "shell/ui/wheel_scroller.h"
#include "support/test_env.h"
#include "support/ui/close_question.h"

using namespace ravelmon;
using namespace ravelmon::shell;

// ------------------------------------------------------------------ wheel

namespace {

// A scroll area whose content is much taller than its view, shown so it has a real size.
struct Scrolled {
    QScrollArea area;
    QWidget *content = new QWidget;
    QSpinBox *spin = nullptr;

    Scrolled()
    {
        content->setFixedSize(200, 5000);
        spin = new QSpinBox(content);
        spin->setGeometry(10, 10, 80, 24);
        area.setWidget(content);
        area.resize(220, 200);
        area.verticalScrollBar()->setSingleStep(20);
        area.show();
    }
    int value() const { return area.verticalScrollBar()->value(); }
};

void wheel(QWidget *target, QPoint pos, int delta)
{
    QWheelEvent e(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST(Wheel, OneLineANotchElsewhereSixOverAPreviewAndOnlyOnce)
{
    WheelScroller filter;
    qApp->installEventFilter(&filter);
    {
        Scrolled s;
        // Down one notch: one line (20 pixels), not two, though the area also handles wheels.
        wheel(s.content, QPoint(150, 300), -120);
        EXPECT_EQ(s.value(), 20);
        wheel(s.content, QPoint(150, 300), 120);
        EXPECT_EQ(s.value(), 0);
        wheel(s.content, QPoint(150, 300), 120);   // already at the top
        EXPECT_EQ(s.value(), 0);

        // Over a report preview, six lines.
        s.area.setProperty("vistaPrevia", true);
        wheel(s.content, QPoint(150, 300), -120);
        EXPECT_EQ(s.value(), 120);
        EXPECT_EQ(WheelScroller::linesFor(s.content), 6);
        s.area.setProperty("vistaPrevia", QVariant());
        EXPECT_EQ(WheelScroller::linesFor(s.content), 1);

        // A spin box under the cursor keeps the wheel for its value; nothing scrolls.
        const int before = s.value();
        EXPECT_EQ(WheelScroller::areaFor(s.spin), nullptr);
        EXPECT_FALSE(WheelScroller::scroll(s.spin, -120));
        EXPECT_EQ(s.value(), before);
    }
    {
        // Nothing to scroll: the wheel goes on untouched.
        QLabel plain(QStringLiteral("x"));
        plain.show();
        EXPECT_FALSE(WheelScroller::scroll(&plain, -120));
    }
    qApp->removeEventFilter(&filter);
}

// ------------------------------------------------------------------ background

TEST(Background, ResolutionPositionsAndLogos)
{
    struct Case { QSize screen; int position; };
    const Case cases[] = {
        {{1024, 768}, 0}, {{1024, 600}, 0}, {{1280, 800}, 1}, {{1366, 768}, 3}, {{1920, 1080}, 7},
        {{800, 600}, 8}, {{1280, 720}, 9}, {{2560, 1080}, 12}, {{3840, 2160}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolutionPosition(c.screen), c.position) << c.screen.width() << "x" << c.screen.height();
    const LogoPlacement p = logoPlacement(QSize(1366, 768));
    EXPECT_EQ(p.logo, QPoint(50, 591));     // 768 * 0.77 = 591.36
    EXPECT_EQ(p.sign, QPoint(929, 591));    // 1366 * 0.68 = 928.88

    EXPECT_EQ(backgroundSetFor(3, 0), 3);
    EXPECT_EQ(backgroundSetFor(7, 2), 2);
    EXPECT_EQ(backgroundSetFor(QVariant(), 1), 1);
}

TEST(Background, DoubleClickCyclesAndStores)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    env.addUser(QStringLiteral("Luis"), 1);
    env.login(QStringLiteral("Ana"));
    auto stored = [&](const char *user) {
        return scalar(env.db(), QStringLiteral("SELECT FondoPrincipal FROM Usuarios WHERE Usuario = :u"),
                      {{QStringLiteral(":u"), QString::fromUtf8(user)}});
    };
    int shown = 0;
    for (int expected : {1, 2, 3, 4, 0}) {
        shown = FondoDblClick(env.session(), shown);
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(stored("Ana").toInt(), expected);
        EXPECT_EQ(env.session().user().background, expected);
    }
    EXPECT_EQ(stored("Luis").toInt(), 0);
    // Even when another window moved the users table away from the user.
    Dataset users(env.db(), QStringLiteral("Usuarios"));
    users.open();
    users.findKey({QStringLiteral("Luis")});
    EXPECT_EQ(FondoDblClick(env.session(), shown), 1);
    EXPECT_EQ(stored("Ana").toInt(), 1);
    EXPECT_EQ(stored("Luis").toInt(), 0);

    // A value outside the sets: nothing new stored, the set shown stays.
    execute(env.db(), QStringLiteral("UPDATE Usuarios SET FondoPrincipal = 7 WHERE Usuario = 'Ana'"));
    EXPECT_EQ(FondoDblClick(env.session(), 1), 1);
    EXPECT_EQ(stored("Ana").toInt(), 7);
    EXPECT_TRUE(env.msg().shown().empty());

    // The user is gone: the warning, and the set stays.
    execute(env.db(), QStringLiteral("DELETE FROM Usuarios WHERE Usuario = 'Ana'"));
    EXPECT_EQ(FondoDblClick(env.session(), 1), 1);
    EXPECT_EQ(env.msg().last(), QStringLiteral("Imposible almacenar el fondo seleccionado."));
}

// ------------------------------------------------------------------ help

TEST(Help, TopicsAsHtmlAndAMissingTopicSaysSo)
{
    test::TestEnv env;
    // A new database brings a text for every topic of the menu.
    for (const char *topic : {"MENU", "CLIENTES", "MAQUINAS", "RECAUDACIONES", "PDAIN", "PDAOUT"})
        EXPECT_FALSE(helpTopic(env.session(), QString::fromUtf8(topic)).texto.contains(QString::fromUtf8(NoHelpText))) << topic;
    execute(env.db(), QStringLiteral("DELETE FROM Ayudas"));
    execute(env.db(), QStringLiteral("INSERT INTO Ayudas (Codigo, Titulo, Texto) VALUES "
                                     "('MENU', 'Procesos iniciales', '<p>Primero <b>la empresa</b></p>')"));
    TFAyuda w(env.session());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ayuda"));
    w.setTopic(QStringLiteral("MENU"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Procesos iniciales"));
    EXPECT_EQ(w.Texto->toPlainText(), QStringLiteral("Primero la empresa"));
    EXPECT_TRUE(w.Texto->isReadOnly());
    // Not the topic shown before.
    w.setTopic(QStringLiteral("PDAOUT"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ayuda"));
    EXPECT_EQ(w.Texto->toPlainText(), QString::fromUtf8(NoHelpText));
}

// ------------------------------------------------------------------ launchers

TEST(Launchers, OnlyTheConfiguredFileStartsAndAMissingOneSaysSo)
{
    test::TestEnv env;
    Launchers l(env.session());
    QStringList started;
    QString failure;
    l.start = [&](const QString &program) {
        started << program;
        return failure;
    };
    EXPECT_FALSE(l.runMonitor());
    EXPECT_EQ(env.msg().last(), QStringLiteral("No existe la aplicación Monitor, consulte con Solbrena."));
    EXPECT_FALSE(l.runRemoteHelp());
    EXPECT_EQ(env.msg().last(), QStringLiteral("No está instalada la aplicación de ayuda online."));
    EXPECT_TRUE(started.isEmpty());

    // The usual place of the monitor, then a path from the settings.
    AppPaths::ensureDir(env.session().paths().programDir());
    const QString usual = env.session().paths().programDir() + QStringLiteral("/Monitor.exe");
    QFile(usual).open(QIODevice::WriteOnly);
    EXPECT_TRUE(l.runMonitor());
    const QString other = env.root() + QStringLiteral("/otro monitor.bin");
    QFile(other).open(QIODevice::WriteOnly);
    env.session().paths().setSetting(QString::fromUtf8(Launchers::MonitorKey), other);
    EXPECT_TRUE(l.runMonitor());
    EXPECT_EQ(started, (QStringList{usual, other}));

    // A failed start reports the reason.
    env.session().paths().setSetting(QString::fromUtf8(Launchers::RemoteHelpKey), other);
    failure = QStringLiteral("Permiso denegado");
    env.msg().clear();
    EXPECT_FALSE(l.runRemoteHelp());
    ASSERT_EQ(env.msg().shown().size(), 1u);
    EXPECT_EQ(env.msg().shown()[0].kind, MsgKind::Error);
    EXPECT_EQ(env.msg().last(), QStringLiteral("Permiso denegado"));
}

// ------------------------------------------------------------------ skins

TEST(Skins, TheSkinWindowAppliesAtOnceAndStoresOnAccept)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    env.login(QStringLiteral("Ana"));
    {
        // No stored look: "Metal", applied as the window opens.
        applySkin(5);
        TFAspecto w(env.session());
        EXPECT_EQ(w.EditLista->currentRow(), 0);
        EXPECT_EQ(currentSkin(), 0);
        EXPECT_EQ(qApp->styleSheet(), skinStyleSheet(0));
        w.EditLista->setCurrentRow(9);
        EXPECT_EQ(currentSkin(), 9);
        EXPECT_TRUE(scalar(env.db(), QStringLiteral("SELECT Aspecto FROM Usuarios")).isNull());
        w.BotonAceptar->click();
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Aspecto FROM Usuarios")).toInt(), 9);
        EXPECT_EQ(env.session().aspecto(), 9);
    }
    TFAspecto again(env.session());
    EXPECT_EQ(again.EditLista->currentRow(), 9);

    EXPECT_EQ(skinNames().size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_FALSE(skinStyleSheet(i).isEmpty()) << i;
    EXPECT_NE(skinStyleSheet(0), skinStyleSheet(1));
    EXPECT_EQ(navigatorSkinSet(1), 1);
    EXPECT_EQ(navigatorSkinSet(2), 2);
    EXPECT_EQ(navigatorSkinSet(-1), 1);
    applySkin(-1);
}

// Under every look a box that cannot be typed into does not look like one that can: its
// background and its text differ from an enabled box's (the machine's counters while they are
// not read, browse-only users' fields).
TEST(Skins, DisabledBoxesLookDisabledUnderEveryLook)
{
    for (int look = 0; look < int(skinNames().size()); ++look) {
        SCOPED_TRACE(skinNames().at(look).toStdString());
        applySkin(look);
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        QLineEdit *boxes[2] = {new QLineEdit(QStringLiteral("88888"), &w), new QLineEdit(QStringLiteral("88888"), &w)};
        QLabel *labels[2] = {new QLabel(QStringLiteral("Contador Entrada"), &w), new QLabel(QStringLiteral("Contador Entrada"), &w)};
        for (int i = 0; i < 2; ++i) {
            lay->addWidget(labels[i]);
            lay->addWidget(boxes[i]);
        }
        boxes[1]->setEnabled(false);
        labels[1]->setEnabled(false);
        w.resize(200, 120);
        const QImage on = boxes[0]->grab().toImage(), off = boxes[1]->grab().toImage();
        const QPoint inside(on.width() - 6, on.height() / 2);   // right of the text, inside the frame
        EXPECT_NE(on.pixel(inside), off.pixel(inside));
        // The text's ink against the label's background.
        const auto ink = [](QWidget *label) {
            const QImage img = label->grab().toImage();
            const int background = qGray(img.pixel(0, 0));
            int most = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    most = std::max(most, std::abs(qGray(img.pixel(x, y)) - background));
            return most;
        };
        EXPECT_NE(ink(labels[0]), ink(labels[1]));
    }
    applySkin(-1);
}

// ------------------------------------------------------------------ notifications

TEST(Notifications, CheckedAndQueuedInCapitals)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    env.login(QStringLiteral("Ana"));
    struct Case { const char *device, *title, *text; bool ok; };
    const Case cases[] = {
        {"003", "revisar", "la máquina 12 del bar", true},
        {"011", "T", "X", false},
        {"", "T", "X", false},
        {"001", "", "X", false},
        {"001", "T", "  ", false},
        {"001", "123456789012345678901", "X", false},
    };
    for (const Case &c : cases) {
        const DeviceNotice n{QString::fromUtf8(c.device), QString::fromUtf8(c.title), QString::fromUtf8(c.text)};
        if (c.ok)
            EXPECT_NO_THROW(queueNotice(env.session(), n)) << c.device;
        else
            EXPECT_THROW(queueNotice(env.session(), n), UserError) << c.device << c.title;
    }
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM NotificacionesDispositivo")).toInt(), 1);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Titulo || '/' || Texto || '/' || Dispositivo || '/' || Usuario "
                                              "FROM NotificacionesDispositivo")).toString(),
              QStringLiteral("REVISAR/LA MÁQUINA 12 DEL BAR/003/Ana"));
}

// Closing with a notice typed and not sent asks: Cancelar keeps the window, Sí sends it (a
// refused one keeps the window with its message), No drops it. Nothing typed: no question.
TEST(Notifications, ClosingWithANoticeTypedAsksWhetherToSendIt)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 1);
    env.login(QStringLiteral("Ana"));
    const struct {
        const char *title;
        MsgResult answer;
        bool staysOpen;
        int queued;
    } cases[] = {{"REVISAR", MsgResult::Cancel, true, 0},
                 {"123456789012345678901", MsgResult::Yes, true, 0},
                 {"REVISAR", MsgResult::Yes, false, 1},
                 {"OTRA", MsgResult::No, false, 1}};
    for (const auto &c : cases) {
        TFNotificaciones w(env.session());
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.Titulo->setMaxLength(100);
        w.Titulo->setText(QString::fromUtf8(c.title));
        w.Texto->setText(QStringLiteral("HOPPER"));
        env.msg().clear();
        env.msg().answer(c.answer);
        w.close();
        EXPECT_EQ(env.msg().texts().value(0), saveChangesQuestion()) << c.title;
        EXPECT_EQ(w.isVisible(), c.staysOpen) << c.title;
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM NotificacionesDispositivo")).toInt(), c.queued) << c.title;
    }
    TFNotificaciones w(env.session());
    EXPECT_TRUE(test::closesWithoutAsking(w, env.msg()));
}
