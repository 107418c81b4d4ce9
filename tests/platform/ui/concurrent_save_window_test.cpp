/*
 * A record window on one workstation meets another workstation's save of the same row, run once
 * over an SQLite file and once over a MariaDB server. The fixture inserts row 'A' and opens a
 * second connection that plays the other workstation. It binds two line edits to a dataset over
 * Cosas and hands that dataset to a navigator. Each test types into a bound edit, changes the row
 * through the second connection, presses the navigator's Post, then checks the message, the
 * dataset's state, the edits and the stored row. The first test answers through a scripted box;
 * the second answers a real modal box from a polling timer.
 */
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "platform/dataset.h"
#include "platform/message_box.h"
#include "platform/money.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/qt_message_box.h"
#include "support/shared_database.h"

using namespace ravelmon;
using test::SharedDatabase;

// A record window on one workstation (fields bound to its dataset, the navigator's save) while
// another workstation saves the same record: the refused save shows the stored record and
// offers to put the typing back.
class ConcurrentSaveWindow : public ::testing::TestWithParam<SharedDatabase::Kind> {
protected:
    void SetUp() override
    {
        // Only the server variant can be skipped; the SQLite file variant always runs.
        if (GetParam() == SharedDatabase::Kind::Server && !SharedDatabase::serverAvailable())
            GTEST_SKIP() << "no test MariaDB server (scripts/ravelmon.sh test starts one)";
        schema_.table(QStringLiteral("Cosas"))
            .text(QStringLiteral("Codigo"), 5)
            .text(QStringLiteral("Nombre"), 40)
            .text(QStringLiteral("Telefono"), 15)
            .money(QStringLiteral("Importe"))
            .key({QStringLiteral("Codigo")});
        shared_ = std::make_unique<SharedDatabase>(GetParam(), schema_);
        execute(shared_->db(), QStringLiteral("INSERT INTO Cosas (Codigo, Nombre, Telefono, Importe) VALUES ('A', 'BAR PEPE', '950', 10)"));
        // A separate connection to the same database: its writes bypass ds_, which is how a clash
        // with the record being edited is made.
        other_ = shared_->connect();
        ds_ = std::make_unique<Dataset>(shared_->db(), QStringLiteral("Cosas"));
        ds_->open();
        // Only Nombre and Telefono are bound, so Importe is checked through the dataset's value or
        // the stored row, never through an edit.
        binder_ = std::make_unique<DataBinder>(*ds_, msg_);
        binder_->bind(&nombre_, QStringLiteral("Nombre"), TextRule::None);
        binder_->bind(&telefono_, QStringLiteral("Telefono"), TextRule::None);
        navigator_.setDataset(ds_.get());
    }
    void TearDown() override
    {
        // The binder and the navigator were both given ds_ in SetUp, so they let go of it before
        // it is destroyed; the shared database goes last.
        binder_.reset();
        navigator_.setDataset(nullptr);
        ds_.reset();
        other_.reset();
        shared_.reset();
    }
    QVariant stored(const char *field)
    {
        // Read through other_, so this is the committed row, not what ds_ holds in its buffer.
        return scalar(*other_, QStringLiteral("SELECT %1 FROM Cosas WHERE Codigo = 'A'").arg(QLatin1String(field)));
    }
    // I type a name; the other workstation saves another name and a new amount meanwhile.
    void clash(const QString &theirName, double theirAmount)
    {
        // Selecting first makes the key clicks replace the shown name instead of appending to it.
        nombre_.selectAll();
        QTest::keyClicks(&nombre_, QStringLiteral("BAR PEPE MIO"));
        // The edit must already be under way when the other write lands; otherwise there is no
        // clash to refuse.
        ASSERT_EQ(ds_->state(), DsState::Edit);
        // Telefono is left alone, so a later check can show it survives the whole exchange as
        // '950'.
        execute(*other_, QStringLiteral("UPDATE Cosas SET Nombre = :n, Importe = :i WHERE Codigo = 'A'"),
                {{QStringLiteral(":n"), theirName}, {QStringLiteral(":i"), theirAmount}});
    }

    Schema schema_;
    std::unique_ptr<SharedDatabase> shared_;
    std::unique_ptr<Database> other_;
    std::unique_ptr<Dataset> ds_;
    // Declared before binder_ and navigator_, which take it at construction, so it is built before
    // them and destroyed after them.
    ScriptedMessageBox msg_;
    std::unique_ptr<DataBinder> binder_;
    DbNavigator navigator_{msg_};
    QLineEdit nombre_, telefono_;
};

TEST_P(ConcurrentSaveWindow, ARefusedSaveShowsTheStoredRecordAndPutsTheTypingBackWhenAsked)
{
    clash(QStringLiteral("BAR PEPE SUYO"), 25.5);
    // "No": the window stays on what the other workstation stored; nothing of mine is written.
    msg_.answer(MsgResult::No);
    navigator_.click(DbNavigator::Post);
    ASSERT_EQ(msg_.shown().size(), 1u);
    const QString said = msg_.last();
    EXPECT_TRUE(said.startsWith(QStringLiteral("El registro ha sido modificado por otro usuario"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("Nombre: usted escribió «BAR PEPE MIO»; ahora tiene «BAR PEPE SUYO»"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("¿Desea volver a poner sus cambios"))) << said.toStdString();
    EXPECT_EQ(ds_->state(), DsState::Browse);
    EXPECT_EQ(nombre_.text(), QStringLiteral("BAR PEPE SUYO"));
    // The amount is the other workstation's 25.5, so after "No" the dataset holds the stored
    // record, not just the name.
    EXPECT_EQ(Money::fromDb(ds_->value(QStringLiteral("Importe"))), Money::fromDouble(25.5));
    EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE SUYO"));

    // Again, and "Sí": my name goes back over the stored record, in edit, and its save keeps
    // the other workstation's amounts.
    clash(QStringLiteral("BAR PEPE OTRO"), 27);
    navigator_.click(DbNavigator::Post);
    EXPECT_EQ(ds_->state(), DsState::Edit);
    EXPECT_EQ(nombre_.text(), QStringLiteral("BAR PEPE MIO"));
    EXPECT_EQ(Money::fromDb(ds_->value(QStringLiteral("Importe"))), Money::fromDouble(27));
    // The stored amount changes again while my edit holds 27.
    execute(*other_, QStringLiteral("UPDATE Cosas SET Importe = 30 WHERE Codigo = 'A'"));
    msg_.clear();
    // The second Post succeeds silently and the amount stays 30, so this save does not write back
    // the 27 it had read.
    navigator_.click(DbNavigator::Post);
    EXPECT_TRUE(msg_.shown().empty()) << msg_.last().toStdString();
    EXPECT_EQ(stored("Nombre").toString(), QStringLiteral("BAR PEPE MIO"));
    EXPECT_EQ(Money::fromDb(stored("Importe")), Money::fromDouble(30));
    EXPECT_EQ(stored("Telefono").toString(), QStringLiteral("950"));
}

// The refusal as the user reads it: the fields under the captions the window shows them with
// (a form row, a grid row), and the question answered with "Sí" or "No".
TEST_P(ConcurrentSaveWindow, TheRefusalNamesTheFieldsByTheWindowsCaptionsAndAsksSiOrNo)
{
    // One caption is a form row label with ": " and one is a grid label to the left of its edit.
    // The message and captionFor show both without their trailing colon or blank.
    QWidget window;
    auto *form = new QFormLayout;
    auto *nombre = new QLineEdit;
    form->addRow(QStringLiteral("Nombre del local: "), nombre);
    auto *grid = new QGridLayout;
    auto *telefono = new QLineEdit;
    grid->addWidget(new QLabel(QStringLiteral("Teléfono ")), 0, 0);
    grid->addWidget(telefono, 0, 1);
    auto *lay = new QVBoxLayout(&window);
    lay->addLayout(form);
    lay->addLayout(grid);
    QtMessageBox box(&window);
    DataBinder binder(*ds_, box);
    binder.bind(nombre, QStringLiteral("Nombre"), TextRule::None);
    binder.bind(telefono, QStringLiteral("Telefono"), TextRule::None);
    EXPECT_EQ(binder.captionFor(QStringLiteral("Telefono")), QStringLiteral("Teléfono"));
    DbNavigator navigator(box, &window);
    navigator.setDataset(ds_.get());
    window.show();

    nombre->selectAll();
    QTest::keyClicks(nombre, QStringLiteral("BAR PEPE MIO"));
    telefono->selectAll();
    QTest::keyClicks(telefono, QStringLiteral("950 12"));
    execute(*other_, QStringLiteral("UPDATE Cosas SET Nombre = 'BAR PEPE SUYO', Telefono = '951' WHERE Codigo = 'A'"));

    QString said;
    QStringList buttons;
    // The box is modal and blocks inside Post, so this timer, firing in the box's own event loop,
    // finds it as the active modal widget. It records its text and button captions and clicks the
    // button with the No role.
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!m)
            return;
        // Stopped first so that no later tick handles the same box again.
        poll->stop();
        said = m->text();
        QAbstractButton *no = nullptr;
        for (QAbstractButton *b : m->buttons()) {
            buttons << b->text();
            if (m->buttonRole(b) == QMessageBox::NoRole)
                no = b;
        }
        no->click();
    });
    poll->start(5);
    navigator.click(DbNavigator::Post);
    EXPECT_TRUE(said.contains(QString::fromUtf8("Nombre del local: usted escribió «BAR PEPE MIO»; ahora tiene «BAR PEPE SUYO»")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8("Teléfono: usted escribió «950 12»; ahora tiene «951»"))) << said.toStdString();
    // The '&' marks each button's keyboard mnemonic.
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("&Sí"), QStringLiteral("&No")}));
    EXPECT_EQ(ds_->state(), DsState::Browse);
    // After "No" the phone edit shows the other workstation's '951', not the typed '950 12'.
    EXPECT_EQ(telefono->text(), QStringLiteral("951"));
}

// Each test runs once per backend, named SqliteFile or MariaDB.
INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentSaveWindow,
                         ::testing::Values(SharedDatabase::Kind::SqliteFile, SharedDatabase::Kind::Server),
                         [](const auto &info) { return info.param == SharedDatabase::Kind::SqliteFile ? "SqliteFile" : "MariaDB"; });
