#include <QCalendarWidget>
#include <QApplication>
#include <QAction>
#include <QTimer>
#include <QMenu>
#include <QMimeData>
#include <QWheelEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFormLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/skins.h"
#include "platform/ui/whole_spin_box.h"
#include "support/ui/box_menu.h"

using namespace ravelmon;

TEST(InputEdits, DateEditTellsEmptyDatesAndNotDatesApart)
{
    enum State { Empty, Date, Bad };
    struct Case { const char *typed; State state; QDate date; };
    const Case cases[] = {
        {"", Empty, {}},
        {"  /  /    ", Empty, {}},
        {"05/03/2026", Date, QDate(2026, 3, 5)},
        {"29/02/2024", Date, QDate(2024, 2, 29)},
        {"05/03/20", Date, QDate(2020, 3, 5)},   // a two-digit year
        {"17/06/60", Date, QDate(1960, 6, 17)},   // from 50, the last century
        {"01/01/2100", Bad, {}},   // beyond the dates typed
        {"05/03/202", Bad, {}},    // half typed
        {"05/  /2026", Bad, {}},
        {"31/02/2026", Bad, {}},   // no such day
        {"29/02/2025", Bad, {}},
        {"00/01/2026", Bad, {}},
    };
    for (const Case &c : cases) {
        DateEdit e;
        e.setText(QString::fromLatin1(c.typed));
        SCOPED_TRACE(c.typed);
        const auto d = e.date();
        EXPECT_EQ(e.isBad(), c.state == Bad);
        EXPECT_EQ(e.isEmpty(), c.state == Empty);
        if (c.state == Date) {
            EXPECT_EQ(d.value_or(QDate()), c.date);
        }
        EXPECT_EQ(e.dateText(), c.state == Empty ? EmptyDateText : e.text());
    }
}

TEST(InputEdits, DateEditShowsTheEmptyMaskAndTakesTypedDigits)
{
    DateEdit e;
    EXPECT_EQ(e.displayText(), EmptyDateText);
    QTest::keyClicks(&e, QStringLiteral("01022026"));
    EXPECT_EQ(e.date().value_or(QDate()), QDate(2026, 2, 1));
    e.setDate(QDate());
    EXPECT_TRUE(e.isEmpty());
}

// A date typed with its separators, as people write it, reads as the calendar boxes read it, and
// shows as read once left.
TEST(InputEdits, DateEditReadsADateTypedWithItsSeparators)
{
    const struct {
        const char *typed;
        std::optional<QDate> date;
    } cases[] = {
        {"1/6/25", QDate(2025, 6, 1)}, {"15/6/2025", QDate(2025, 6, 15)}, {"1/6/2", std::nullopt}, {"31/4/24", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget w;
        auto *e = new DateEdit(&w, QStringLiteral("DesdeFecha"));
        auto *next = new QLineEdit(&w);
        next->move(0, 40);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        e->setFocus();
        QTest::keyClicks(e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e->date(), c.date);
        const QString typed = e->text();
        next->setFocus();
        EXPECT_EQ(e->text(), c.date ? formatDate(*c.date) : typed);
    }
}

// An amount box takes what it shows, typed key by key or pasted, as the box is left: shown
// then as read; or refuses it once, naming the box and the value, the typing kept in the box and
// the amount taken before kept (Escape puts it back). A dot typed as the decimal key is the
// comma; typed three digits after it, it was the thousands' dot, shown and read so (never a
// message quoting a comma that was never typed).
TEST(InputEdits, AnAmountBoxTakesWhatItShowsOrRefusesItOnce)
{
    enum Way { Typed, Pasted, Set };
    struct Case {
        Way way;
        const char *text;
        const char *shown;    // as the box shows it while it is being typed
        const char *amount;   // taken, as the box then shows it; null: refused
        const char *said;
    };
    const Case cases[] = {
        {Typed, "1.234,56", "1.234,56", "1234,56", ""},
        {Typed, "1.234.567", "1.234.567", nullptr, "Importe: '1.234.567' está fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)."},
        {Typed, "999.999,5", "999.999,5", "999999,50", ""},
        {Typed, "12.5", "12,5", "12,50", ""},
        {Typed, "-12,3", "-12,3", "-12,30", ""},
        {Typed, "1,2345", "1,2345", nullptr, "Importe: '1,2345' tiene 4 decimales y el campo admite 2."},
        {Typed, "1.2.3", "1,2.3", nullptr, "Importe: '1,2.3' lleva un punto tras la coma de los decimales: escriba la coma antes de los "
                                           "decimales y, si acaso, puntos entre los miles (1.234,56)."},
        {Typed, "12a+ ,5", "12,5", "12,50", ""},   // no letter, sign or blank is typed
        {Typed, "1.000", "1.000", "1000,00", ""},  // three digits after the dot: its thousands
        {Typed, "-25.000", "-25.000", "-25000,00", ""},
        {Typed, "1.2345", "1,2345", nullptr, "Importe: '1,2345' tiene 4 decimales y el campo admite 2."},
        {Typed, "0.125", "0,125", nullptr, "Importe: '0,125' tiene 3 decimales y el campo admite 2."},
        {Pasted, "1.234,56", "1.234,56", "1234,56", ""},
        {Pasted, " 12,50 ", " 12,50 ", "12,50", ""},
        {Pasted, "12,50 €\r\n", "12,50 €", "12,50", ""},
        {Pasted, "1,234.56", "1,234.56", nullptr, "Importe: '1,234.56' lleva un punto tras la coma de los decimales: escriba la coma antes de "
                                                 "los decimales y, si acaso, puntos entre los miles (1.234,56)."},
        {Pasted, "1,234,56", "1,234,56", nullptr, "Importe: '1,234,56' lleva más de una coma."},
        {Pasted, "1.234", "1.234", nullptr, "Importe: '1.234' puede ser 1234 o 1,234: escriba la coma antes de los decimales."},
        {Pasted, "DOCE", "DOCE", nullptr, "Importe: 'DOCE' no es un número."},
        {Set, "", "", "0,00", ""},
    };
    ScriptedMessageBox msg;
    QDialog d;
    auto *form = new QFormLayout(&d);
    auto *box = new MoneyEdit(msg, &d, QStringLiteral("Importe"));
    auto *next = new QLineEdit(&d);
    form->addRow(QStringLiteral("Importe "), box);
    form->addRow(QStringLiteral("Otro "), next);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        box->setMoney(Money::fromInt(7));
        msg.clear();
        box->setFocus();
        box->selectAll();
        const QString text = QString::fromUtf8(c.text);
        if (c.way == Typed) {
            QTest::keyClicks(box, text);
        } else if (c.way == Pasted) {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            box->setText(text);
        }
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
        if (c.amount) {
            EXPECT_EQ(msg.texts(), QStringList{});
            EXPECT_EQ(box->text(), QString::fromUtf8(c.amount));
            EXPECT_EQ(box->money().toEditText(), QString::fromUtf8(c.amount));
            EXPECT_EQ(QApplication::focusWidget(), next);
            continue;
        }
        // Said once, kept in the box with the cursor in it; the amount taken before kept.
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_EQ(box->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box->money(), Money::fromInt(7));
        EXPECT_EQ(QApplication::focusWidget(), box);
        // The next action that reads it says it again; Escape puts back the amount taken.
        QTest::keyClick(box, Qt::Key_End);
        EXPECT_FALSE(box->commitTyping());
        EXPECT_EQ(msg.texts().size(), 2);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(box->text(), QStringLiteral("7,00"));
        EXPECT_TRUE(box->commitTyping());
    }
}

// A spin box takes a whole number typed as it shows it. A dot or a comma typed or pasted is never
// dropped nor read as the thousands' dot, as a spin box reads it under Spanish settings (12.5 as
// 125): the dot typed shows as the comma, and the box refuses it as it is left, once, naming the
// box; kept there to be put right, the number held before the typing kept (a digit typed before
// the dot was taken as typed). The next action that reads it says it again; an arrow key steps
// from the number held.
TEST(InputEdits, AWholeSpinBoxTakesAWholeNumberOrRefusesADotOrACommaOnce)
{
    struct Case {
        bool pasted;
        const char *text;
        const char *shown;   // as the box shows it while it is being typed
        int taken;           // -1: refused
        const char *said;
    };
    const Case cases[] = {
        {false, "12.5", "12,5", -1, "Copias: '12,5' no es un número entero."},
        {false, "12,5", "12,5", -1, "Copias: '12,5' no es un número entero."},
        {false, "25.000", "25,000", -1, "Copias: '25,000' no es un número entero."},
        {true, " 1.234 ", "1.234", -1, "Copias: '1.234' no es un número entero."},
        {false, "1e3", "13", 13, ""},   // no letter is typed
        {false, "2500", "2500", 2500, ""},
    };
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(was); });
    ScriptedMessageBox msg;
    QDialog d;
    auto *form = new QFormLayout(&d);
    auto *box = new WholeSpinBox(msg, &d, QStringLiteral("Copias"));
    box->setRange(0, 99999);
    auto *next = new QLineEdit(&d);
    form->addRow(QStringLiteral("Copias "), box);
    form->addRow(QStringLiteral("Otro "), next);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        box->setValue(7);
        msg.clear();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        if (c.pasted) {
            QApplication::clipboard()->setText(QString::fromUtf8(c.text));
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(box, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(box->cleanText(), QString::fromUtf8(c.shown));
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
        if (c.taken >= 0) {
            EXPECT_EQ(msg.texts(), QStringList{});
            EXPECT_EQ(box->value(), c.taken);
            EXPECT_EQ(box->cleanText(), QString::fromUtf8(c.shown));
            EXPECT_EQ(QApplication::focusWidget(), next);
            continue;
        }
        EXPECT_EQ(msg.texts(), QStringList{QString::fromUtf8(c.said)});
        EXPECT_EQ(box->cleanText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(box->value(), 7);
        EXPECT_EQ(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_End);
        EXPECT_FALSE(box->commitTyping());
        EXPECT_EQ(msg.texts().size(), 2);
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(box->value(), 8);
        EXPECT_EQ(box->cleanText(), QStringLiteral("8"));
        EXPECT_TRUE(box->commitTyping());
    }
}

TEST(InputEdits, LookupComboFiltersAndKeepsTheChosenEntry)
{
    LookupCombo c(nullptr, QStringLiteral("C"), true);
    c.setItems({QString(), QStringLiteral("NORTE"), QStringLiteral("SUR"), QStringLiteral("NOROESTE")});
    c.setCurrentIndex(c.findText(QStringLiteral("NOROESTE")));
    c.setFilter(QStringLiteral("nor"));
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.currentText(), QStringLiteral("NOROESTE"));
    c.setFilter(QString());
    EXPECT_EQ(c.count(), 4);
    c.setItems({QString(), QStringLiteral("SUR")}); // refilled without it: back to the first
    EXPECT_EQ(c.currentIndex(), 0);
}

// Digits typed where the user clicks replace that part and go on to the next, whatever was
// shown; the calendar shows its whole month inside the screen, above the box when the box
// stands at the foot of the screen.
TEST(InputEdits, CalendarDateTakesTypedDigitsAndOpensItsCalendarOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Under the program's look, whose month needs more room than the calendar asks for.
    applySkin(0);
    QWidget w;
    ScriptedMessageBox msg;
    auto *box = new CalendarDateEdit(msg, &w, QStringLiteral("TFecha"));
    box->move(10, 10);
    w.resize(200, 60);
    const struct {
        QPoint at;        // where the window stands
        int clickX;       // in the box's text: the day, the month
        const char *typed;
        QDate date;
    } cases[] = {
        {screen.topLeft(), 4, "10112025", QDate(2025, 11, 10)},
        {screen.topLeft(), 4, "3", QDate(2026, 12, 3)},                         // one digit: that day
        {QPoint(screen.left(), screen.bottom() - 70), 24, "022027", QDate(2027, 2, 14)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        w.move(c.at);
        w.show();
        box->setDate(QDate(2026, 12, 14));
        QLineEdit *text = box->findChild<QLineEdit *>();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(c.clickX, text->height() / 2));
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->date(), c.date);

        // The arrow at the box's right end.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
        QWidget *popup = box->calendarWidget()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        QTest::qWait(20);
        EXPECT_TRUE(screen.contains(popup->frameGeometry())) << popup->frameGeometry().y() << "+" << popup->height();
        auto *grid = box->calendarWidget()->findChild<QTableView *>();
        EXPECT_LE(grid->verticalHeader()->length(), grid->viewport()->height());
        popup->hide();
        w.hide();
    }
    applySkin(-1);
}

// A date typed into the date box, however the user came into it (the tab key, its text
// selected, a click on its day or its year), whatever it showed before: the date as typed, even
// where a part typed first makes no date with what the box showed (29 over December, 31 over
// February); a part left untyped keeps what the box showed. What is no date, or a year the
// program cannot mean, is said once and stays typed in the box, the date held before kept.
TEST(InputEdits, CalendarDateTakesADateTypedHoweverTheBoxIsEntered)
{
    enum Entry { Tab, SelectAll, ClickDay, ClickYear };
    const struct {
        Entry entry;
        QDate shown;
        const char *typed;
        QDate date;
        const char *refused;   // what the box keeps showing, and says; null: taken
    } cases[] = {
        {Tab, QDate(2026, 12, 14), "01012024", QDate(2024, 1, 1), nullptr},
        {SelectAll, QDate(2026, 12, 14), "01012024", QDate(2024, 1, 1), nullptr},
        {ClickDay, QDate(2026, 12, 14), "01012024", QDate(2024, 1, 1), nullptr},
        {SelectAll, QDate(2026, 12, 14), "29022024", QDate(2024, 2, 29), nullptr},
        {SelectAll, QDate(2026, 2, 14), "31012024", QDate(2024, 1, 31), nullptr},
        {SelectAll, QDate(2026, 2, 14), "30062025", QDate(2025, 6, 30), nullptr},
        {SelectAll, QDate(2026, 12, 14), "0503", QDate(2026, 3, 5), nullptr},     // day and month: the year stays
        {SelectAll, QDate(2026, 12, 14), "4512", QDate(2012, 5, 4), nullptr},     // 4 and 5 take no second digit; 20yy
        {ClickYear, QDate(2026, 12, 14), "2024", QDate(2024, 12, 14), nullptr},
        {ClickYear, QDate(2026, 12, 14), "202", QDate(2026, 12, 14), "14/12/202"},   // half a year
        {SelectAll, QDate(2026, 12, 14), "31042026", QDate(2026, 12, 14), "31/04/2026"},
        {SelectAll, QDate(2026, 6, 14), "31", QDate(2026, 6, 14), "31/06/2026"},     // no 31 in the month shown
        {SelectAll, QDate(2026, 12, 14), "01020325", QDate(2026, 12, 14), "01/02/0325"},
        {SelectAll, QDate(2026, 12, 14), "01012100", QDate(2026, 12, 14), "01/01/2100"},
        {SelectAll, QDate(2026, 12, 14), "01011900", QDate(1900, 1, 1), nullptr},
        // Typed with its separators, as people write it: each part as typed, none from the date held.
        {SelectAll, QDate(2026, 12, 14), "15/06/25", QDate(2025, 6, 15), nullptr},
        {Tab, QDate(2026, 12, 14), "15/06/2025", QDate(2025, 6, 15), nullptr},
        {SelectAll, QDate(2026, 12, 14), "1/6/25", QDate(2025, 6, 1), nullptr},
        {ClickDay, QDate(2026, 12, 14), "15-6-2025", QDate(2025, 6, 15), nullptr},
        {SelectAll, QDate(2026, 12, 14), "29/02/2023", QDate(2026, 12, 14), "29/02/2023"},
        {SelectAll, QDate(2026, 12, 14), "01/01/2100", QDate(2026, 12, 14), "01/01/2100"},
        // Backspace takes back what was typed; a letter is no part of a date.
        {SelectAll, QDate(2026, 12, 14), "1506\b\b07", QDate(2026, 7, 15), nullptr},
        {SelectAll, QDate(2026, 12, 14), "15x06x25", QDate(2025, 6, 15), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + c.shown.toString(Qt::ISODate).toStdString() + " entry "
                     + std::to_string(int(c.entry)));
        QWidget w;
        ScriptedMessageBox msg;
        auto *before = new QLineEdit(&w);
        auto *box = new CalendarDateEdit(msg, &w, QStringLiteral("DesdeFecha"));
        box->move(0, 40);
        auto *after = new QLineEdit(&w);
        after->move(0, 80);
        // A button of the window that reads the box.
        auto *go = new QPushButton(QStringLiteral("Ir"), &w);
        go->move(0, 120);
        QObject::connect(go, &QPushButton::clicked, box, [box] { box->commitTyping(); });
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        box->setDate(c.shown);
        QLineEdit *text = box->findChild<QLineEdit *>();
        switch (c.entry) {
        case Tab:
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            break;
        case SelectAll:
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            break;
        case ClickDay:
        case ClickYear:
            QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(c.entry == ClickDay ? 4 : text->width() - 30, text->height() / 2));
            break;
        }
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(box->date(), c.date);
        if (!c.refused) {
            EXPECT_EQ(text->text(), formatDate(c.date));
            EXPECT_EQ(msg.texts(), QStringList{});
            // Tab after the typing goes on to the next box, not into the date's own parts.
            EXPECT_TRUE(after->hasFocus());
            continue;
        }
        EXPECT_EQ(text->text().trimmed(), QString::fromLatin1(c.refused));
        EXPECT_EQ(msg.texts(), QStringList{notADate(QString::fromLatin1(c.refused))});
        EXPECT_TRUE(box->isRefused());
        EXPECT_TRUE(box->hasFocus());
        // A click on a button that reads it: said once more, for that click, and still there.
        QTest::mouseClick(go, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(msg.texts().size(), 2);
        EXPECT_TRUE(box->isRefused());
        EXPECT_TRUE(box->hasFocus());
        // Put right where it stands: the day typed over, the rest kept as typed.
        const QString corrected = QStringLiteral("01") + QString::fromLatin1(c.refused).mid(2);
        msg.clear();
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClicks(box, QStringLiteral("01"));
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (const auto d = parseDate(corrected); d && d->isValid()) {
            EXPECT_EQ(box->date(), *d);
            EXPECT_EQ(msg.texts(), QStringList{});
            continue;
        }
        EXPECT_EQ(msg.texts(), QStringList{notADate(corrected)});
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_EQ(text->text(), formatDate(c.date)) << "Escape shows the date held again";
        EXPECT_FALSE(box->isRefused());
        // Refused again, then the day held picked in the calendar: that day, shown.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        QTest::keyClick(box, Qt::Key_Tab);
        emit box->calendarWidget()->clicked(c.date);
        EXPECT_EQ(text->text(), formatDate(c.date));
        EXPECT_FALSE(box->isRefused());
    }
}

// An hour typed into the hour box as people type it: completed when it is one, refused (for
// the window to say so) when it is not; never anything else.
TEST(InputEdits, TimeEditCompletesATypedHourOrTellsItIsNone)
{
    const struct {
        const char *typed;
        const char *shown;
        std::optional<QTime> time;   // an invalid QTime: empty
    } cases[] = {
        {"1000", "10:00:", QTime(10, 0)},
        {"0930", "09:30:", QTime(9, 30)},
        {"093015", "09:30:15", QTime(9, 30, 15)},
        {"10", "10::", QTime(10, 0)},
        {"9", "9::", QTime(9, 0)},
        {"235959", "23:59:59", QTime(23, 59, 59)},
        {"", "::", QTime()},
        {"103", "10:3:", std::nullopt},     // 10:03 or 10:30: not said
        {"2500", "25:00:", std::nullopt},
        {"1060", "10:60:", std::nullopt},
        {"930", "93:0:", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        TimeEdit e(nullptr, QStringLiteral("EditHora"));
        e.setFocus();
        QTest::keyClick(&e, Qt::Key_Home);
        QTest::keyClicks(&e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(e.time(), c.time);
        EXPECT_EQ(e.isEmpty(), c.time && !c.time->isValid());
        // The same reading wherever the text comes from.
        EXPECT_EQ(parseTypedTime(e.text()), c.time);
    }
    TimeEdit shown;
    shown.setTime(QTime(8, 5, 7));
    EXPECT_EQ(shown.text(), QStringLiteral("08:05:07"));
    EXPECT_EQ(shown.time(), QTime(8, 5, 7));
    shown.setTime(QTime());
    EXPECT_TRUE(shown.isEmpty());
}

inline namespace input_edits_test {

// The ways a user pastes into a box.
enum How { Keys, Menu, Drop };

// Pastes `text` into `box` the way `how` says: the keys, the box's menu ("Pegar"), or dropped.
void pasteBy(QWidget *box, How how, const QString &text)
{
    QApplication::clipboard()->setText(text);
    if (how == Menu) {
        test::pasteFromBoxMenu(box);
    } else if (how == Drop) {
        QMimeData mime;
        mime.setText(text);
        const QPointF at(5, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(box, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(box, &drop);
        EXPECT_TRUE(drop.isAccepted());
    } else {
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }
}

} // namespace

// A date pasted into the date box, by the keys, from the box's menu or dropped on it, over its
// text or wherever the cursor stands: taken as typed when the box takes it (a cell copied with
// its line end or blanks around it, 1/6/25, 18-06-2025), refused once as the box is left when it
// is none (31/04/2024) or one the program cannot mean (01/01/2100), the date held kept; never
// read by Qt's own rules, which put 31/04 back to 30/04, took 2100 without a word and kept the
// date held unsaid for a paste from the menu they could not read.
TEST(InputEdits, CalendarDateTakesAPastedDateAsTypedOrRefusesIt)
{
    const struct {
        const char *pasted;
        How how;
        bool selected;   // the box's text selected first
        QDate date;
        const char *refused;   // what the box keeps showing, and says; null: taken
    } cases[] = {
        {"15/06/2025\r\n", Keys, true, QDate(2025, 6, 15), nullptr},
        {"1/6/25", Keys, true, QDate(2025, 6, 1), nullptr},
        {"31/04/2024", Keys, true, QDate(2026, 12, 14), "31/04/2024"},
        {"01/01/2100", Keys, true, QDate(2026, 12, 14), "01/01/2100"},
        {"15/06/2025", Menu, true, QDate(2025, 6, 15), nullptr},
        {" 16/06/2025 ", Menu, true, QDate(2025, 6, 16), nullptr},
        {"17/06/2025\n", Menu, true, QDate(2025, 6, 17), nullptr},
        {"18-06-2025", Menu, true, QDate(2025, 6, 18), nullptr},
        {"19/06/2025", Menu, false, QDate(2025, 6, 19), nullptr},
        {"17/06/60", Menu, false, QDate(1960, 6, 17), nullptr},
        {"31/04/2024", Menu, true, QDate(2026, 12, 14), "31/04/2024"},
        {"01/01/2100", Menu, false, QDate(2026, 12, 14), "01/01/2100"},
        {" 20/06/2025\r\n", Drop, false, QDate(2025, 6, 20), nullptr},
        {"31/04/2024", Drop, false, QDate(2026, 12, 14), "31/04/2024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pasted) + " how " + std::to_string(int(c.how)) + (c.selected ? " selected" : ""));
        QWidget w;
        ScriptedMessageBox msg;
        auto *box = new CalendarDateEdit(msg, &w, QStringLiteral("FechaRecaudacion"));
        auto *after = new QLineEdit(&w);
        after->move(0, 60);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        box->setDate(QDate(2026, 12, 14));
        box->setFocus();
        QLineEdit *text = box->findChild<QLineEdit *>();
        if (c.selected)
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        else
            text->setCursorPosition(3);   // in the month, nothing selected
        pasteBy(box, c.how, QString::fromLatin1(c.pasted));
        if (c.how == Menu) {
            // Back in the window the menu lent the keyboard from.
            w.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        }
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(box->date(), c.date);
        if (!c.refused) {
            EXPECT_EQ(text->text(), formatDate(c.date));
            EXPECT_EQ(msg.texts(), QStringList{});
            continue;
        }
        EXPECT_EQ(text->text(), QString::fromLatin1(c.refused));
        EXPECT_EQ(msg.texts(), QStringList{notADate(QString::fromLatin1(c.refused))});
        EXPECT_TRUE(box->hasFocus());
    }
}

// A date pasted into the typed date box, by the keys, from its menu or dropped on it, wherever
// the cursor stands (the mask took a paste only from the box's start) or over its text selected:
// typed over the whole box, its parts split by "/", "-" or ".", then read as that typing is
// (31/04/2024 stays to be refused as the box is read). What is no date written so is refused at
// once naming the box, which keeps its date: the mask blanked a selection for a word, unsaid.
TEST(InputEdits, DateEditTakesAPasteOverTheWholeBoxOrRefusesItNamingTheBox)
{
    const struct {
        const char *pasted;
        How how;
        int cursor;   // -1: the text selected
        const char *shown;
        std::optional<QDate> date;   // what the box reads; nullopt: not a date
        bool refused;                // refused at once, the date held kept
    } cases[] = {
        {"18-06-2025", Keys, 4, "18/06/2025", QDate(2025, 6, 18), false},
        {"16/06/2025", Keys, 10, "16/06/2025", QDate(2025, 6, 16), false},
        {" 17.06.2025\r\n", Menu, 4, "17/06/2025", QDate(2025, 6, 17), false},
        {"1/6/25", Menu, -1, "1/6/25", QDate(2025, 6, 1), false},
        {"150625", Drop, 6, "15/06/25", QDate(2025, 6, 15), false},
        {"31/04/2024", Keys, 4, "31/04/2024", std::nullopt, false},
        {"hola", Keys, -1, "01/02/2023", QDate(2023, 2, 1), true},
        {"hola", Menu, 4, "01/02/2023", QDate(2023, 2, 1), true},
        {"12,50 €", Drop, -1, "01/02/2023", QDate(2023, 2, 1), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.pasted) + " how " + std::to_string(int(c.how)) + " at " + std::to_string(c.cursor));
        QWidget w;
        ScriptedMessageBox msg;
        auto *form = new QFormLayout(&w);
        auto *box = new DateEdit(msg, &w, QStringLiteral("DesdeFecha"));
        form->addRow(QStringLiteral("Desde fecha "), box);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        box->setDate(QDate(2023, 2, 1));
        box->setFocus();
        if (c.cursor < 0)
            box->selectAll();
        else
            box->setCursorPosition(c.cursor);
        pasteBy(box, c.how, QString::fromUtf8(c.pasted));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box->date(), c.date);
        EXPECT_EQ(msg.texts(), c.refused ? QStringList{QStringLiteral("Desde fecha: ") + notADate(QString::fromUtf8(c.pasted).trimmed())}
                                         : QStringList{});
        // Typed, as keys are: the record's binder starts its edit and takes it as the box is left.
        EXPECT_EQ(box->isModified(), !c.refused);
    }
}

// The arrow keys, the wheel and the box's menu step the date within the dates a user may type:
// never past 31/12/2099 nor before 01/01/1900, whatever part of the date they step (a step that
// would is refused or stops at the limit), and a date in range steps as Qt steps it.
TEST(InputEdits, CalendarDateStepsStayWithinTheTypedDates)
{
    enum Part { DayPart = 0, MonthPart = 4, YearPart = 8 };   // where the cursor stands
    const struct {
        QDate shown;
        Part part;
        Qt::Key key;
        QDate date;
    } cases[] = {
        {QDate(2099, 12, 31), YearPart, Qt::Key_Up, QDate(2099, 12, 31)},
        {QDate(2099, 12, 31), MonthPart, Qt::Key_Up, QDate(2099, 12, 31)},
        {QDate(2099, 12, 31), DayPart, Qt::Key_Up, QDate(2099, 12, 31)},
        {QDate(2099, 6, 15), YearPart, Qt::Key_PageUp, QDate(2099, 6, 15)},   // ten years on: refused
        {QDate(1900, 1, 1), YearPart, Qt::Key_Down, QDate(1900, 1, 1)},
        {QDate(1900, 1, 1), DayPart, Qt::Key_Down, QDate(1900, 1, 1)},
        {QDate(1905, 6, 15), YearPart, Qt::Key_PageDown, QDate(1900, 6, 15)},   // to the first year
        {QDate(2025, 6, 15), YearPart, Qt::Key_Up, QDate(2026, 6, 15)},
        {QDate(2025, 6, 15), DayPart, Qt::Key_Down, QDate(2025, 6, 14)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toString(Qt::ISODate).toStdString() + " part " + std::to_string(int(c.part)) + " key "
                     + std::to_string(int(c.key)));
        QWidget w;
        ScriptedMessageBox msg;
        auto *box = new CalendarDateEdit(msg, &w, QStringLiteral("TFecha"));
        w.show();
        box->setDate(c.shown);
        box->setFocus();
        QLineEdit *text = box->findChild<QLineEdit *>();
        text->setCursorPosition(int(c.part));
        QTest::keyClick(box, c.key);
        EXPECT_EQ(box->date(), c.date);
        EXPECT_TRUE(isTypedDateInRange(box->date()));
        // The wheel and the menu's steps go no further.
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, c.key == Qt::Key_Up || c.key == Qt::Key_PageUp ? 120 : -120),
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        EXPECT_TRUE(isTypedDateInRange(box->date())) << box->date().toString(Qt::ISODate).toStdString();
        EXPECT_EQ(msg.texts(), QStringList{});
    }
}
