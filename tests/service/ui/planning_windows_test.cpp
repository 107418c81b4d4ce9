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
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/ui/wiring.h"
#include "platform/database.h"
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
            EXPECT_EQ(env.msg().texts(), QStringList{QStringLiteral("'%1' no es una fecha válida").arg(typed->text())})
                << c.window << " " << c.from;
            EXPECT_EQ(QApplication::focusWidget(), typed) << c.window << " " << c.from;
            EXPECT_EQ(opened.size(), shownBefore) << c.window;   // no preview
        });
    }
}

inline namespace planning_windows_test {
// One cell of a month calendar painted alone: its darkest pixel is the number's ink, its
// corner the cell's background.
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
int ink(const QImage &img)
{
    int darkest = 255;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            darkest = std::min(darkest, qGray(img.pixel(x, y)));
    return darkest;
}
} // namespace

// The month's own days are the strong ones (past days grey, coming days black), the
// neighbouring months' days fainter than both; a day with events shows on a colour that
// stands out from the calendar's background, with a white number.
TEST(PlanningCalendar, OwnDaysStandOutFromNeighbouringOnesAndMarkedDaysShow)
{
    CellProbe cal(12, service::PlanningSubject::General);
    cal.setYear(2026);
    cal.setToday(QDate(2026, 12, 14));
    cal.setMarks({{22, 0}});
    const int past = ink(cal.cell(QDate(2026, 12, 2)));      // a Wednesday already gone
    const int coming = ink(cal.cell(QDate(2026, 12, 16)));   // a Wednesday to come
    const int neighbour = ink(cal.cell(QDate(2026, 11, 30)));
    EXPECT_LT(coming, past);
    EXPECT_LT(past, neighbour);
    const QImage marked = cal.cell(QDate(2026, 12, 22));
    const QColor background = QColor(marked.pixel(1, 1));
    EXPECT_EQ(background, service::markColour(service::MarkColour::Desktop));
    EXPECT_GT(std::abs(qGray(background.rgb()) - qGray(cal.palette().color(QPalette::Base).rgb())), 60);
}
