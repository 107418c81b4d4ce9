#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/program_application.h"

using namespace ravelmon;

// The program's last net under its event handlers: an exception that leaves one is caught
// where Qt hands the event over, told once by the rule a handler's own failure is told by, and
// the program goes on. The window tests run under the same object, which fails a test on it;
// here it is expected, so the net's report is taken for the while.
inline namespace program_application_test {

struct EscapedFailures : ::testing::Test {
    void SetUp() override
    {
        app = dynamic_cast<ProgramApplication *>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        failTest = app->onEscaped;
        app->onEscaped = [this](const QString &where) { escaped << where; };
        app->setMessageBox(&msg);
    }
    void TearDown() override
    {
        if (!app)
            return;
        app->onEscaped = failTest;
        app->setMessageBox(nullptr);
    }
    ProgramApplication *app = nullptr;
    std::function<void(const QString &)> failTest;
    ScriptedMessageBox msg;
    QStringList escaped;
};

// Its done() fails once, as a window's did when its record could not be read again.
class FailingClose : public QDialog {
public:
    std::function<void()> failure;
    void done(int r) override
    {
        if (const auto f = std::exchange(failure, nullptr))
            f();
        QDialog::done(r);
    }
};

} // namespace program_application_test

TEST_F(EscapedFailures, AreToldOnceByTheHandlersRuleAndTheModalLoopGoesOn)
{
    const struct {
        const char *name;
        std::function<void()> failure;
        QString told;   // empty: nothing shown
    } cases[] = {
        {"UserError", [] { throw ServerUnreachable(QStringLiteral("Se ha perdido la conexión con el servidor de base de datos."), {}); },
         QStringLiteral("Se ha perdido la conexión con el servidor de base de datos.")},
        {"Abort", [] { throw ServerBusy(); }, QString()},
        {"OtherException", [] { throw std::runtime_error("sin memoria"); }, QStringLiteral("Error inesperado: sin memoria")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        msg.clear();
        escaped.clear();
        FailingClose d;
        d.failure = c.failure;
        // Escape twice: the first close fails in done(), inside the dialog's own modal loop;
        // the second must still close it (the loop was never unwound).
        QTimer::singleShot(0, &d, [&d] {
            QTest::keyClick(&d, Qt::Key_Escape);
            QTimer::singleShot(0, &d, [&d] { QTest::keyClick(&d, Qt::Key_Escape); });
        });
        QTimer::singleShot(5000, &d, [&d] { d.hide(); });   // a loop that never ends would hang the test
        d.exec();
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        EXPECT_FALSE(d.isVisible());
        ASSERT_EQ(escaped.size(), 1);
        EXPECT_TRUE(escaped[0].startsWith(QStringLiteral("QDialog"))) << escaped[0].toStdString();   // the handler is named
        if (c.told.isEmpty()) {
            EXPECT_TRUE(msg.shown().empty());
        } else {
            EXPECT_EQ(msg.texts(), QStringList{c.told});
        }
    }
}

// Any one-line box of the program, bound to a field or not (a dialog's, a finder), holds one
// line: pasted by the keyboard, from its menu or dropped, the text comes without line ends and
// tabs; a box that reads the text as it changes sees it clean.
TEST(OneLineBoxes, PastedTextComesWithoutLineEndsAndTabs)
{
    QDialog d;
    auto *box = new QLineEdit(&d);
    QStringList seen;
    QObject::connect(box, &QLineEdit::textChanged, box, [&seen](const QString &t) { seen << t; });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    box->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("BAR PEPE\r\nSEGUNDA\tX\r\n"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("BAR PEPE SEGUNDA X"));
    EXPECT_EQ(seen.last(), QStringLiteral("BAR PEPE SEGUNDA X"));
    // The menu's "Pegar", in the middle.
    box->setCursorPosition(3);
    QApplication::clipboard()->setText(QStringLiteral("\tUNO\n"));
    box->paste();
    EXPECT_EQ(box->text(), QStringLiteral("BAR UNO  PEPE SEGUNDA X"));
    EXPECT_EQ(box->cursorPosition(), 8);
    // Typed text stays as typed.
    box->clear();
    QTest::keyClicks(box, QStringLiteral("a b"));
    EXPECT_EQ(box->text(), QStringLiteral("a b"));
}

// Any box with a width of its own (a dialog's, a finder's) takes a paste or a drop as one line
// first, then cut to its width, and says so when some of it is left out; a box without a
// width, or a paste that fits, takes it whole and says nothing.
TEST(OneLineBoxes, APasteOrADropIsOneLineBeforeItIsCutToTheWidth)
{
    QDialog d;
    auto *box = new QLineEdit(&d);
    box->setMaxLength(10);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    box->setFocus();
    // A tip of its own before each paste: what shows after it is what the paste told.
    const auto markTip = [box] { QToolTip::showText(box->mapToGlobal(QPoint(0, 0)), QStringLiteral("·"), box); };
    markTip();
    QApplication::clipboard()->setText(QStringLiteral("BAR PEPE\r\nSEGUNDA\tX"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("BAR PEPE S"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Máximo 10 caracteres"));

    // Dragged from elsewhere and dropped at the start of what the box holds.
    markTip();
    box->setText(QStringLiteral("XY"));
    QMimeData mime;
    mime.setText(QStringLiteral("UNO\r\nDOS\tTRES"));
    const QPoint at(1, box->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_EQ(box->text(), QStringLiteral("UNO DOS XY"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Máximo 10 caracteres"));

    // What fits says nothing.
    markTip();
    box->clear();
    QApplication::clipboard()->setText(QStringLiteral("CORTO\r\n"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("CORTO"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("·"));
}

// A number box (its own rule for what it takes, no width) takes a cell copied from a
// spreadsheet, which ends its line ("12,5\r\n"), by the keys or dropped: one line first, then
// judged by the box's rule, as typing is.
TEST(OneLineBoxes, ANumberBoxTakesACellCopiedWithItsLineEnd)
{
    QDialog d;
    ScriptedMessageBox msg;
    auto *box = new MoneyEdit(msg, &d);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    box->setFocus();
    box->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12,5\r\n"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("12,5"));
    EXPECT_EQ(box->money().toString(), QStringLiteral("12,50"));

    box->clear();
    QMimeData mime;
    mime.setText(QStringLiteral("7,25\n"));
    const QPoint at(1, box->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_EQ(box->text(), QStringLiteral("7,25"));

    // What is no number goes in as pasted, for the box to refuse it (never dropped unsaid).
    box->clear();
    QApplication::clipboard()->setText(QStringLiteral("DOCE\r\n"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("DOCE"));
    EXPECT_FALSE(box->commitTyping());
    EXPECT_EQ(msg.texts(), QStringList{QStringLiteral("'DOCE' no es un número.")});
}

// Any notes box of the program keeps a paste from a word processor as notes hold it: its line
// and page breaks as line ends, other control characters as spaces, whoever reads it as it
// changes seeing it so. A note shown as stored is shown as it is.
TEST(NotesBoxes, PastedControlCharactersBecomeLineEndsOrSpaces)
{
    QDialog d;
    auto *notes = new QPlainTextEdit(&d);
    QStringList seen;
    QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [&] { seen << notes->toPlainText(); });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    notes->setPlainText(QStringLiteral("antes\u000bguardado"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("antes\u000bguardado"));
    notes->clear();
    notes->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("uno\u000bdos\u0007tres"));
    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("uno\ndos tres"));
    EXPECT_EQ(seen.last(), QStringLiteral("uno\ndos tres"));
    EXPECT_EQ(notes->textCursor().position(), 12);

    // The box's menu pastes the same way, where the cursor is.
    QApplication::clipboard()->setText(QStringLiteral("\u000ccuatro\u001b"));
    QContextMenuEvent asked(QContextMenuEvent::Mouse, QPoint(5, 5), notes->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(notes->viewport(), &asked);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *paste = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().endsWith(QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
            paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    menu->close();
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("uno\ndos tres\ncuatro "));
}
