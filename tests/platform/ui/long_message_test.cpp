#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/ui/qt_message_box.h"

using namespace ravelmon;

namespace {

// Runs `then` on the next modal window once it is up; a box that never shows fails the test
// after a few seconds instead of hanging it.
void whenModal(std::function<void(QWidget &)> then)
{
    auto *poll = new QTimer;
    auto *elapsed = new int(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, elapsed, then = std::move(then)] {
        QWidget *now = QApplication::activeModalWidget();
        if (!now && (*elapsed += 10) < 5000)
            return;
        poll->stop();
        poll->deleteLater();
        delete elapsed;
        if (!now) {
            ADD_FAILURE() << "no box shown";
            return;
        }
        then(*now);
    });
    poll->start(10);
}

QPushButton *button(QWidget &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

} // namespace

// A notice of thousands of lines (an upgrade that put 4,000 machines right) shows in a view that
// scrolls within the screen, its answers in reach; it is copied and saved whole, and answered as
// a box is. A short text stays an ordinary box.
TEST(LongMessage, ALongTextScrollsWithinTheScreenAndIsCopiedAndSavedWhole)
{
    QStringList lines{QStringLiteral("Se han corregido las cifras de 4000 máquinas:"), QString()};
    for (int i = 1; i <= 4000; ++i)
        lines << QStringLiteral("M%1: Hopper 250,00 → 150,00").arg(i, 4, 10, QLatin1Char('0'));
    const QString text = lines.join(QLatin1Char('\n'));
    ASSERT_TRUE(MessageBox::needsScrolling(text));
    ASSERT_FALSE(MessageBox::needsScrolling(QStringLiteral("Copia restaurada.")));

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("aviso.txt"));
    QtMessageBox box;
    QString proposed;
    box.chooseFile = [&](QWidget *, const QString &p) {
        proposed = p;
        return saved;
    };
    QApplication::clipboard()->clear();
    bool seen = false;
    whenModal([&](QWidget &w) {
        seen = true;
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_LE(w.height(), screen.height());
        auto *view = w.findChild<QPlainTextEdit *>();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isReadOnly());
        EXPECT_EQ(view->toPlainText(), text);
        QPushButton *ok = button(w, QStringLiteral("Conforme"));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(w.rect().contains(ok->mapTo(&w, ok->rect().bottomRight())));
        button(w, QStringLiteral("Copiar"))->click();
        EXPECT_EQ(QApplication::clipboard()->text(), text);
        button(w, QStringLiteral("Guardar..."))->click();
        ok->click();
    });
    EXPECT_EQ(box.show(text, MsgKind::Information, MsgButtons::Ok), MsgResult::Ok);
    EXPECT_TRUE(seen);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), text);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".txt"))) << proposed.toStdString();

    // A question of that length is answered as a box is: its own answers, Escape as "No".
    whenModal([&](QWidget &w) { button(w, QStringLiteral("Sí"))->click(); });
    EXPECT_EQ(box.show(text, MsgKind::Confirmation, MsgButtons::YesNo), MsgResult::Yes);
    whenModal([&](QWidget &w) { static_cast<QDialog &>(w).reject(); });
    EXPECT_EQ(box.show(text, MsgKind::Confirmation, MsgButtons::YesNo), MsgResult::No);
}
