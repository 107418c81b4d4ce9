#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;

inline namespace record_boxes_test {

// A user with every right, a company, and two records in each table the cases open.
struct BoxesWorld {
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;

    BoxesWorld()
    {
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        const char *const inserts[] = {
            "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)",
            "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO'), ('F2', 'FABRICA DOS')",
            "INSERT INTO Modelos (Codigo, Modelo, Fabricante) VALUES ('M1', 'MODELO UNO', 'FABRICA UNO'), ('M2', 'MODELO DOS', 'FABRICA DOS')",
            "INSERT INTO Titulares (Dni, Titular) VALUES ('B111', 'TITULAR UNO'), ('B222', 'TITULAR DOS')",
            "INSERT INTO Empleados (Codigo, Nombre) VALUES ('JUAN', 'JUAN GIL'), ('PEPE', 'PEPE RUIZ')",
            "INSERT INTO Zonas (Zona) VALUES ('NORTE'), ('SUR')",
            "INSERT INTO TiposEmpreVarias (Tipo) VALUES ('BANCO'), ('GESTORIA')",
        };
        for (const char *sql : inserts)
            execute(env.db(), QString::fromLatin1(sql));
        wiring = std::make_unique<Wiring>(env.session());
    }

    // Opens `window` and runs `look` on it, shown and active, then closes it.
    void withWindow(const char *window, const std::function<void(QDialog &)> &look)
    {
        bool shown = false;
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << window;
            if (!shown) {
                shown = true;
                look(d);
            }
            d.reject();
            return int(QDialog::Rejected);
        });
        wiring->windows().open(QString::fromLatin1(window), OpenRequest{});
        EXPECT_TRUE(shown) << window;
    }
};

DbNavigator *plusOf(QDialog &d, const char *table)
{
    for (DbNavigator *n : d.findChildren<DbNavigator *>())
        if (n->dataset() && n->dataset()->tableName().compare(QLatin1String(table), Qt::CaseInsensitive) == 0
            && (n->visibleButtons() & nav::Insert))
            return n;
    return nullptr;
}

// A new record begun with "+" on `table`'s navigator, `key` typed into its box `keyBox`; null
// when the window has no such navigator or box.
DbNavigator *newRecordWithKey(QDialog &d, const char *table, const char *keyBox, const char *key)
{
    DbNavigator *nav = plusOf(d, table);
    auto *box = d.findChild<QLineEdit *>(QString::fromLatin1(keyBox));
    if (!nav || !box)
        return nullptr;
    QTest::mouseClick(nav->button(DbNavigator::Insert), Qt::LeftButton);
    box->setFocus();
    QTest::keyClicks(box, QString::fromLatin1(key));
    return nav;
}

QString focusName(QDialog &d)
{
    const QWidget *f = d.focusWidget();
    return f ? f->objectName() : QStringLiteral("(none)");
}

} // namespace

// "+" with the cursor in a box of the record shown: the new record is typed from its first
// box (or its key's, where the window starts a new record there), not from the box last used.
TEST(RecordBoxes, PlusStartsTheNewRecordInItsFirstBox)
{
    const struct {
        const char *window;
        const char *table;
        const char *used;    // where the cursor was
        const char *first;   // where the new record starts
    } cases[] = {
        {"TFModelos", "Modelos", "EditPaso2", "EditCodigo"},
        {"TFTitulares", "Titulares", "Telefono", "Dni"},
        {"TFFabricantes", "Fabricantes", "EditNotas", "EditCodigo"},
        {"TFEmpresasVarias", "EmpresasVarias", "Notas", "Empresa"},
        {"TFOperarios", "Empleados", "EditTelefono", "EditCodigo"},
        {"TFOperarios", "Empleados", "EditCodigo", "EditCodigo"},   // where the new one starts already
        {"TFZonas", "Zonas", "Descripcion", "EditZona"},
    };
    for (const auto &c : cases) {
        BoxesWorld world;
        world.withWindow(c.window, [&](QDialog &d) {
            DbNavigator *nav = plusOf(d, c.table);
            ASSERT_NE(nav, nullptr) << c.window;
            auto *used = d.findChild<QWidget *>(QString::fromLatin1(c.used));
            ASSERT_NE(used, nullptr) << c.window << " " << c.used;
            used->setFocus(Qt::MouseFocusReason);
            ASSERT_EQ(focusName(d), QString::fromLatin1(c.used)) << c.window;
            QTest::mouseClick(nav->button(DbNavigator::Insert), Qt::LeftButton);
            ASSERT_EQ(nav->dataset()->state(), DsState::Insert) << c.window;
            EXPECT_EQ(focusName(d), QString::fromLatin1(c.first)) << c.window;
            // Typing goes into the new record there.
            QTest::keyClicks(d.focusWidget(), QStringLiteral("X9"));
            EXPECT_EQ(d.findChild<QLineEdit *>(QString::fromLatin1(c.first))->text(), QStringLiteral("X9")) << c.window;
            QTest::mouseClick(nav->button(DbNavigator::Cancel), Qt::LeftButton);
        });
        EXPECT_EQ(world.env.msg().texts(), QStringList{}) << c.window;
    }
}

// A window's finder (its list of codes to jump to) shows the record on screen: nothing while a
// new one is typed, never the record left behind.
TEST(RecordBoxes, AFinderShowsTheRecordOnScreenAndNothingForANewOne)
{
    const struct {
        const char *window;
        const char *table;
        const char *finder;
    } cases[] = {
        {"TFOperarios", "Empleados", "ComboCodigos"},
        {"TFZonas", "Zonas", "ComboZonas"},
        {"TFTiposEmpreVarias", "TiposEmpreVarias", "Selector"},
    };
    for (const auto &c : cases) {
        BoxesWorld world;
        world.withWindow(c.window, [&](QDialog &d) {
            DbNavigator *nav = plusOf(d, c.table);
            auto *finder = d.findChild<QComboBox *>(QString::fromLatin1(c.finder));
            ASSERT_NE(nav, nullptr) << c.window;
            ASSERT_NE(finder, nullptr) << c.window;
            ASSERT_EQ(finder->count(), 2) << c.window;
            const QString firstCode = finder->itemText(0), secondCode = finder->itemText(1);
            // Chosen in the list: the window goes there.
            finder->setCurrentIndex(0);
            emit finder->textActivated(firstCode);
            EXPECT_EQ(finder->currentText(), firstCode) << c.window;
            QTest::mouseClick(nav->button(DbNavigator::Insert), Qt::LeftButton);
            EXPECT_EQ(finder->currentText(), QString()) << c.window << ": a new record shows the one before";
            QTest::mouseClick(nav->button(DbNavigator::Cancel), Qt::LeftButton);
            EXPECT_EQ(finder->currentText(), firstCode) << c.window;
            QTest::mouseClick(nav->button(DbNavigator::Next), Qt::LeftButton);
            EXPECT_EQ(finder->currentText(), secondCode) << c.window << ": moved with the navigator";
            // A new record saved: the list refilled shows it.
            QTest::mouseClick(nav->button(DbNavigator::Insert), Qt::LeftButton);
            QTest::keyClicks(d.focusWidget(), QStringLiteral("NUEVO"));
            QTest::mouseClick(nav->button(DbNavigator::Post), Qt::LeftButton);
            EXPECT_EQ(finder->count(), 3) << c.window;
            EXPECT_EQ(finder->currentText(), QStringLiteral("NUEVO")) << c.window;
        });
        EXPECT_EQ(world.env.msg().texts(), QStringList{}) << c.window;
    }
}

// A name pasted from a spreadsheet cell or a mail into a one-line box is stored on one line:
// its line ends and tabs as spaces, the cell's closing line end dropped. Notes keep their lines.
TEST(RecordBoxes, PastedTextIsStoredOnOneLineInALineBoxAndKeepsItsLinesInNotes)
{
    const struct {
        const char *window;
        const char *table;
        const char *keyBox, *key;
        const char *lineBox, *lineField;
        const char *notesBox;   // null: none
        const char *keyField;
    } cases[] = {
        {"TFTitulares", "Titulares", "Dni", "B999", "Titular", "Titular", "Notas", "Dni"},
        {"TFOperarios", "Empleados", "EditCodigo", "LUIS", "EditNombre", "Nombre", nullptr, "Codigo"},
        {"TFModelos", "Modelos", "EditCodigo", "M9", "EditModelo", "Modelo", "EditNotas", "Codigo"},
    };
    const auto paste = [](QWidget *box, const QString &text) {
        QApplication::clipboard()->setText(text);
        box->setFocus(Qt::MouseFocusReason);
        // Over what the box holds (Modelos proposes the code as the name).
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    };
    for (const auto &c : cases) {
        BoxesWorld world;
        world.withWindow(c.window, [&](QDialog &d) {
            DbNavigator *nav = newRecordWithKey(d, c.table, c.keyBox, c.key);
            auto *line = d.findChild<QLineEdit *>(QString::fromLatin1(c.lineBox));
            ASSERT_NE(nav, nullptr) << c.window;
            ASSERT_NE(line, nullptr) << c.window;
            paste(line, QStringLiteral("BAR PEPE\r\nSEGUNDA\tX\r\n"));
            EXPECT_EQ(line->text(), QStringLiteral("BAR PEPE SEGUNDA X")) << c.window;
            // Pasted again in the middle, after "BAR ".
            line->setCursorPosition(4);
            QApplication::clipboard()->setText(QStringLiteral("\tDE\nLA\r"));
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(line->text(), QStringLiteral("BAR  DE LA PEPE SEGUNDA X")) << c.window;
            EXPECT_EQ(line->cursorPosition(), 11) << c.window;
            if (c.notesBox) {
                auto *notes = d.findChild<QPlainTextEdit *>(QString::fromLatin1(c.notesBox));
                ASSERT_NE(notes, nullptr) << c.window;
                paste(notes, QStringLiteral("uno\tdos\ntres"));
            }
            QTest::mouseClick(nav->button(DbNavigator::Post), Qt::LeftButton);
            ASSERT_EQ(nav->dataset()->state(), DsState::Browse) << c.window;
        });
        EXPECT_EQ(world.env.msg().texts(), QStringList{}) << c.window;
        SqlQuery q(world.env.db(), QStringLiteral("SELECT %1%2 FROM %3 WHERE %4 = :k")
                                       .arg(QString::fromLatin1(c.lineField),
                                            c.notesBox ? QStringLiteral(", Notas") : QString(),
                                            QString::fromLatin1(c.table), QString::fromLatin1(c.keyField)));
        q.bind(QStringLiteral(":k"), QString::fromLatin1(c.key)).exec(QStringLiteral("leyendo"));
        ASSERT_TRUE(q.next()) << c.window;
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("BAR  DE LA PEPE SEGUNDA X")) << c.window;
        if (c.notesBox) {
            EXPECT_EQ(q.value(1).toString(), QStringLiteral("uno\tdos\ntres")) << c.window;
        }
    }
}

// Notes pasted from a word processor into a notes box: its line and page breaks (U+000B,
// U+000C) and the Unicode line separator become line ends, any other control character (a
// table cell's mark, an optional hyphen, an escape) a space; lines and tabs stay. The box
// shows what is stored, the cursor where the paste ended.
TEST(RecordBoxes, ControlCharactersPastedIntoNotesBecomeLineEndsOrSpaces)
{
    const struct {
        const char *window;
        const char *table;
        const char *keyBox, *key;
        const char *notesBox;
        const char *keyField;
    } cases[] = {
        {"TFTitulares", "Titulares", "Dni", "B999", "Notas", "Dni"},
        {"TFModelos", "Modelos", "EditCodigo", "M9", "EditNotas", "Codigo"},
    };
    const QString pasted = QStringLiteral("Cierra\u000ben agosto\u000cLlamar\u0007 antes\u001f de ir\tY\u2028\u001b[2J\nFIN");
    const QString kept = QStringLiteral("Cierra\nen agosto\nLlamar  antes  de ir\tY\n [2J\nFIN");
    for (const auto &c : cases) {
        BoxesWorld world;
        world.withWindow(c.window, [&](QDialog &d) {
            DbNavigator *nav = newRecordWithKey(d, c.table, c.keyBox, c.key);
            auto *notes = d.findChild<QPlainTextEdit *>(QString::fromLatin1(c.notesBox));
            ASSERT_NE(nav, nullptr) << c.window;
            ASSERT_NE(notes, nullptr) << c.window;
            notes->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(notes->toPlainText(), kept) << c.window;
            EXPECT_EQ(notes->textCursor().position(), kept.size()) << c.window;
            QTest::mouseClick(nav->button(DbNavigator::Post), Qt::LeftButton);
            ASSERT_EQ(nav->dataset()->state(), DsState::Browse) << c.window;
        });
        EXPECT_EQ(world.env.msg().texts(), QStringList{}) << c.window;
        EXPECT_EQ(scalar(world.env.db(), QStringLiteral("SELECT Notas FROM %1 WHERE %2 = :k").arg(QString::fromLatin1(c.table), QString::fromLatin1(c.keyField)),
                         {{QStringLiteral(":k"), QString::fromLatin1(c.key)}})
                      .toString(),
                  kept)
            << c.window;
    }
}
