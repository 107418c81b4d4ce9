/*
 * Checks that once useSpanish succeeds on the running application, widgets Qt builds by itself
 * show Spanish text: a calendar's month button and short day names, a line edit's standard context
 * menu, and a file dialog's labels and buttons. Each check collects the texts it found and prints
 * them joined by bars when it fails.
 */
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/spanish.h"
#include "support/qt_print.h"

using namespace ravelmon;

namespace {
// Separators carry no text and are skipped; the part after a tab is the shortcut, so
// "&Copiar\tCtrl+C" compares as "&Copiar".
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList t;
    for (QAction *a : actions)
        if (!a->isSeparator())
            t << a->text().section(QLatin1Char('\t'), 0, 0);
    return t;
}
} // namespace

// Qt's own dialogs, menus and calendars read in Spanish once the program has started.
TEST(Spanish, QtsOwnDialogsMenusAndCalendarsReadInSpanish)
{
    ASSERT_TRUE(useSpanish(*qApp));

    QCalendarWidget calendar;
    // A December date, so the month button should read "diciembre".
    calendar.setSelectedDate(QDate(2026, 12, 13));
    calendar.show();
    QStringList buttons;
    for (QToolButton *b : calendar.findChildren<QToolButton *>())
        buttons << b->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("diciembre"))) << buttons.join(QLatin1Char('|')).toStdString();
    // Day 1 in QLocale numbering is Monday.
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("lun"));

    QLineEdit edit(QStringLiteral("texto"));
    // The menu is created for the caller to own, so unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList items = actionTexts(menu->actions());
    EXPECT_TRUE(items.contains(QStringLiteral("&Copiar"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Seleccionar todo"))) << items.join(QLatin1Char('|')).toStdString();

    QFileDialog files(nullptr, QStringLiteral("Adjuntar"));
    // Qt's own widget dialog is what builds the QLabel and QPushButton children searched below.
    files.setOption(QFileDialog::DontUseNativeDialog);
    // An open dialog names its accept button "&Abrir".
    files.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (QLabel *l : files.findChildren<QLabel *>())
        texts << l->text();
    for (QPushButton *b : files.findChildren<QPushButton *>())
        texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Abrir"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancelar"))) << texts.join(QLatin1Char('|')).toStdString();
}
