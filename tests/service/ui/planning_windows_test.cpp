#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QPainter>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_registry.h"
#include "service/ui/breakdown_listing_window.h"
#include "service/ui/day_events_windows.h"
#include "service/ui/planning_calendar.h"
#include "service/ui/planning_windows.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

inline namespace planning_windows_test {

struct PlanningWindows : ::testing::Test {
    test::TestEnv env{QDateTime(QDate(2024, 2, 10), QTime(11, 30))};
    std::unique_ptr<Wiring> wiring;
    std::vector<QDialog *> stack;       // the windows showing, the first opened first
    std::vector<QString> opened;        // every window shown, by object name
    std::function<void(QDialog &)> look;
    std::unique_ptr<ModalRunnerOverride> runner;

    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO')"));
        execute(env.db(), QStringLiteral("INSERT INTO Even (Fecha, Hora, Grupo, Local, Tipo) VALUES "
                                         "('2024-02-29', '10:00:00', 1, '', 'VENCIMIENTO'), "
                                         "('2024-03-05', '20:00:00', 4, '00001', 'RECAUDACION'), "
                                         "('2025-01-02', '10:00:00', 2, '', 'SMS')"));
        wiring = std::make_unique<Wiring>(env.session());
        runner = std::make_unique<ModalRunnerOverride>([this](QDialog &d) {
            d.show();
            opened.push_back(d.objectName());
            if (stack.empty() && look) {
                stack.push_back(&d);
                std::exchange(look, nullptr)(d);
                stack.pop_back();
            }
            d.reject();
            return int(QDialog::Rejected);
        });
    }
    void open(const char *window, OpenRequest r, std::function<void(QDialog &)> l)
    {
        look = std::move(l);
        ASSERT_TRUE(wiring->windows().open(QString::fromLatin1(window), r));
        EXPECT_FALSE(bool(look)) << window;
    }
};

} // namespace

TEST_F(PlanningWindows, TheClientPlanningColoursItsDaysAndMarksRestDaysWithOneDoubleClick)
{
    open("TFPlaningCli", OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}})}, [&](QDialog &d) {
        auto &w = dynamic_cast<PlanningWindow &>(d);
        EXPECT_EQ(w.LabelTitulo->text(), QStringLiteral("PLANNING BAR UNO"));
        EXPECT_EQ(w.GrupoAnyo->title(), QStringLiteral("2024"));
        EXPECT_EQ(w.calendar(3)->dayColour(5), markColour(MarkColour::Purple));
        // The general events are not the client's.
        EXPECT_FALSE(w.calendar(2)->marked(29));

        w.Opciones->button(2)->click();
        w.dayActivated(QDate(2024, 2, 12));
        EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("FPlaningCli")});
        EXPECT_EQ(w.calendar(2)->dayColour(12), markColour(MarkColour::Red));
        // A marked day opens its editor, on the client's events of that day.
        w.dayActivated(QDate(2024, 2, 12));
        EXPECT_EQ(opened.back(), QStringLiteral("FEventos2"));
    });
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Even WHERE Tipo = 'DESCANSO'")).toInt(), 1);
}

TEST_F(PlanningWindows, TheGeneralPlanningShowsGroupsBelowThreeAndFollowsTheYear)
{
    open("TFPlaning", {}, [&](QDialog &d) {
        auto &w = dynamic_cast<PlanningWindow &>(d);
        EXPECT_EQ(w.calendar(2)->dayColour(29), markColour(MarkColour::Teal));
        EXPECT_FALSE(w.calendar(3)->marked(5));
        w.BotonSiguiente->click();
        EXPECT_EQ(w.GrupoAnyo->title(), QStringLiteral("2025"));
        EXPECT_EQ(w.calendar(1)->dayColour(2), markColour(MarkColour::Fuchsia));
        EXPECT_FALSE(w.calendar(2)->marked(29));
        w.dayActivated(QDate(2025, 1, 2));
        EXPECT_EQ(opened.back(), QStringLiteral("FEventos"));
    });
}

// "+" and a kind picked in "Tipo": the box keeps the kind picked, the record holds it with its
// group, and so it is stored; in the general day and in a client's alike.
TEST_F(PlanningWindows, AKindPickedAfterPlusStaysInTheBoxAndIsStoredWithItsGroup)
{
    struct Case {
        const char *window;
        OpenRequest request;
        const char *tipo;
        int grupo;
    } cases[] = {
        {"TFEventos2", OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}, {preset::Date, QDate(2024, 2, 12)}})},
         "DESCANSO", 3},
        {"TFEventos2", OpenRequest{0, presets({{preset::Client, QStringLiteral("00001")}, {preset::Date, QDate(2024, 2, 13)}})},
         "VENCIMIENTO", 1},
        {"TFEventos", OpenRequest{0, presets({{preset::Date, QDate(2024, 2, 14)}})}, "VENCIMIENTO", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.tipo);
        open(c.window, c.request, [&](QDialog &d) {
            auto &w = dynamic_cast<DayEventsWindow &>(d);
            w.Navega->click(DbNavigator::Insert);
            // Picked with the keyboard, as a user does: the item before it, then one down.
            const int at = w.ComboTipo->findText(QString::fromLatin1(c.tipo));
            ASSERT_GT(at, 0);
            w.ComboTipo->setCurrentIndex(at - 1);
            w.ComboTipo->setFocus();
            QTest::keyClick(w.ComboTipo, Qt::Key_Down);
            EXPECT_EQ(w.ComboTipo->currentText(), QString::fromLatin1(c.tipo));
            Dataset &e = w.logic().TFiltroDia();
            EXPECT_EQ(e.field(QStringLiteral("Tipo")).asString(), QString::fromLatin1(c.tipo));
            EXPECT_EQ(e.field(QStringLiteral("Grupo")).asInt(), c.grupo);
            w.EditBreve->setFocus();
            EXPECT_EQ(w.ComboTipo->currentText(), QString::fromLatin1(c.tipo));
            w.Navega->click(DbNavigator::Post);
            EXPECT_EQ(w.ComboTipo->currentText(), QString::fromLatin1(c.tipo));
        });
        EXPECT_EQ(columnTexts(env.db(), QStringLiteral("SELECT Tipo || ' ' || Grupo FROM Even WHERE Fecha = :f"),
                              {{QStringLiteral(":f"), c.request.preset(preset::Date)}}),
                  QStringList{QStringLiteral("%1 %2").arg(QString::fromLatin1(c.tipo)).arg(c.grupo)});
    }
}

TEST_F(PlanningWindows, TheListingFromAClientsPlanningComesWithTheClient)
{
    struct Case { int mode; QVariantMap presets; const char *local; const char *operario; } cases[] = {
        {0, {}, "", ""},
        {1, presets({{preset::Client, QStringLiteral("00001")}}), "00001", ""},
    };
    for (const Case &c : cases)
        open("TFSelPlaning", OpenRequest{c.mode, c.presets}, [&](QDialog &d) {
            auto &w = dynamic_cast<TFSelPlaning &>(d);
            EXPECT_EQ(w.EditLocal->text(), QString::fromLatin1(c.local));
            EXPECT_EQ(w.EditRecador->currentText(), QString::fromLatin1(c.operario));
            // A period with no events prints nothing.
            w.DesdeFecha->setText(QStringLiteral("01/01/2030"));
            w.run(1);
            EXPECT_EQ(env.msg().last(), QStringLiteral("No existen datos para Listado"));
        });
}

// A date left half typed in either listing's period is refused with the box back under the
// cursor; nothing is listed from a period the user did not finish.
TEST_F(PlanningWindows, ListingsRefuseAHalfTypedDateAndPutTheCursorBackInIt)
{
    const struct {
        const char *window;
        bool from;          // typed in "Desde" (else "Hasta")
    } cases[] = {{"TFSelPlaning", true}, {"TFSelPlaning", false}, {"TFSelAverias", true}, {"TFSelAverias", false}};
    for (const auto &c : cases) {
        env.msg().clear();
        open(c.window, OpenRequest{}, [&](QDialog &d) {
            QLineEdit *from = nullptr, *to = nullptr;
            QPushButton *screen = nullptr;
            if (auto *p = dynamic_cast<TFSelPlaning *>(&d))
                from = p->DesdeFecha, to = p->HastaFecha, screen = p->Pantalla;
            else if (auto *a = dynamic_cast<TFSelAverias *>(&d))
                from = a->DesdeFecha, to = a->HastaFecha, screen = a->Pantalla;
            ASSERT_NE(from, nullptr) << c.window;
            QLineEdit *typed = c.from ? from : to;
            QApplication::setActiveWindow(&d);
            QTest::mouseClick(typed, Qt::LeftButton, {}, QPoint(4, typed->height() / 2));
            typed->selectAll();
            QTest::keyClick(typed, Qt::Key_Backspace);
            QTest::keyClicks(typed, QStringLiteral("1512"));
            const size_t shownBefore = opened.size();
            QTest::mouseClick(screen, Qt::LeftButton);
            // Named by its box, quoted as typed, without the separator the mask shows after it.
            EXPECT_EQ(env.msg().texts(), QStringList{QString::fromLatin1(c.from ? "Desde fecha" : "Hasta fecha")
                                                     + QStringLiteral(": '15/12' no es una fecha válida")})
                << c.window << " " << c.from;
            EXPECT_EQ(QApplication::focusWidget(), typed) << c.window << " " << c.from;
            EXPECT_EQ(opened.size(), shownBefore) << c.window;   // no preview
        });
    }
}

inline namespace planning_windows_test {
// One cell of a month calendar painted alone: its corner is the cell's background.
struct CellProbe : service::PlanningCalendar {
    using PlanningCalendar::PlanningCalendar;
    QImage cell(const QDate &d) const
    {
        QImage img(40, 28, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        paintCell(&p, img.rect(), d);
        return img;
    }
};
// How far the number stands out: the greatest difference of grey from the cell's background.
int contrast(const QImage &img)
{
    const int background = qGray(img.pixel(1, 1));
    int most = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            most = std::max(most, std::abs(qGray(img.pixel(x, y)) - background));
    return most;
}
} // namespace

// The month's own days are the strong ones (past days grey, coming days black), the
// neighbouring months' days fainter than both, under every look of the program (their sheets
// give disabled text the ink of enabled text); a day with events shows on a colour that stands
// out from the calendar's background, with a white number; the day the calendar keeps selected
// (the 1st after a change of year) looks like any other until the user picks it.
TEST(PlanningCalendar, OwnDaysStandOutFromNeighbouringOnesAndMarkedDaysShow)
{
    for (int look = -1; look < int(skinNames().size()); ++look) {
        SCOPED_TRACE(look < 0 ? std::string("no look") : skinNames().at(look).toStdString());
        qApp->setStyleSheet(look < 0 ? QString() : skinStyleSheet(look));
        CellProbe cal(12, service::PlanningSubject::General);
        cal.ensurePolished();
        cal.setYear(2026);
        cal.setToday(QDate(2026, 12, 14));
        cal.setMarks({{22, 0}});
        const int past = contrast(cal.cell(QDate(2026, 12, 2)));      // a Wednesday already gone
        const int coming = contrast(cal.cell(QDate(2026, 12, 16)));   // a Wednesday to come
        const int neighbour = contrast(cal.cell(QDate(2026, 11, 30)));
        EXPECT_GT(coming, past);
        EXPECT_GT(past, neighbour);
        EXPECT_GT(neighbour, 20);
        const QImage marked = cal.cell(QDate(2026, 12, 22));
        const QColor background = QColor(marked.pixel(1, 1));
        EXPECT_EQ(background, service::markColour(service::MarkColour::Desktop));
        const QColor plain = QColor(cal.cell(QDate(2026, 12, 2)).pixel(1, 1));
        const QColor d(std::abs(background.red() - plain.red()), std::abs(background.green() - plain.green()),
                       std::abs(background.blue() - plain.blue()));
        EXPECT_GT(std::hypot(d.red(), d.green(), d.blue()), 80.0);
        EXPECT_EQ(cal.selectedDate(), QDate(2026, 12, 1));
        EXPECT_EQ(QColor(cal.cell(QDate(2026, 12, 1)).pixel(1, 1)), plain);
    }
    qApp->setStyleSheet(QString());
}

// The general planning fits the screen it opens on, title bar included, centred over the main
// window; on a screen narrower than the year (the test screen is 800 pixels wide) the months
// that do not fit are reached by scrolling.
TEST_F(PlanningWindows, TheGeneralPlanningFitsTheScreenItOpensOn)
{
    QWidget main;
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    main.setGeometry(avail);
    main.show();
    OpenRequest r;
    r.parent = &main;
    open("TFPlaning", r, [&](QDialog &d) {
        QTest::qWait(20);   // the months settle once shown
        EXPECT_TRUE(avail.contains(d.frameGeometry())) << d.frameGeometry().x() << "," << d.frameGeometry().y() << " "
                                                       << d.frameGeometry().width() << "x" << d.frameGeometry().height();
        EXPECT_LE(d.width(), avail.width() - FrameAllowanceWidth);
        EXPECT_LE(d.height(), avail.height() - FrameAllowanceHeight);
        const QPoint off = d.frameGeometry().center() - main.frameGeometry().center();
        EXPECT_LE(std::abs(off.x()), FrameAllowanceWidth);
        EXPECT_LE(std::abs(off.y()), FrameAllowanceHeight);
        auto *scroll = d.findChild<QScrollArea *>(QStringLiteral("ScrollAnyo"));
        ASSERT_NE(scroll, nullptr);
        ASSERT_GT(avail.width(), 0);
        EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(scroll->widget()->width(), scroll->horizontalScrollBar()->maximum() + scroll->viewport()->width());
    });
}
