#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

#include "app/ui/wiring.h"
#include "collections/collection_world.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "support/test_env.h"
#include "support/ui/window_openings.h"

using namespace ravelmon;

inline namespace typed_under_new_record_test {

// A user with every right; a client, a machine and a prospect, each with rows in the tables of
// records kept under it, so a new record can be typed as a copy of one shown.
struct UnderWorld {
    const test::NoWindowLeft noneLeft;   // looks last
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;

    UnderWorld()
    {
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Modelo", "M1"}, {"Empresa", "A"}},
                                   .client = {{"Local", "BAR UNO"}, {"Empresa", "A"}},
                                   .vouchers = {{.fecha = QDate(2026, 12, 2), .hora = QTime(9, 0), .debe = 50.0}}});
        const char *const inserts[] = {
            "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)",
            "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO')",
            "INSERT INTO Modelos (Codigo, Modelo, Fabricante) VALUES ('M1', 'MODELO UNO', 'FABRICA UNO')",
            "INSERT INTO Averias (Cliente, Maquina, Fecha, Hora, Estado) VALUES ('00001', 'M001', '2026-12-01', '08:00:00', 'ACTIVA')",
            "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe) VALUES ('00001', '2026-12-01', 'PRESTAMO', 100)",
            "INSERT INTO PrestamosRec (Cliente, Fecha, Concepto, Debe) VALUES ('00001', '2026-12-01', 'PRESTAMO', 100)",
            "INSERT INTO PrestamosPer (Cliente, Fecha, Concepto, Debe) VALUES ('00001', '2026-12-01', 'PRESTAMO', 100)",
            "INSERT INTO Vales (Cliente, Fecha, Hora, Concepto, Debe) VALUES ('00001', '2026-12-01', '09:00:00', 'VALE', 20)",
            "INSERT INTO ValesCarga (Cliente, Fecha, Concepto, Debe) VALUES ('00001', '2026-12-01', 'VALE', 20)",
            "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe) VALUES ('M001', '2026-12-01', 'REPARACION', 30)",
            "INSERT INTO ClientesPotenciales (Local) VALUES ('BAR NUEVO')",
            "INSERT INTO VisitasPotenciales (Cliente, Fecha, Notas) VALUES (1, '2026-12-01', 'PRIMERA VISITA')",
        };
        for (const char *sql : inserts)
            execute(env.db(), QString::fromLatin1(sql));
        wiring = std::make_unique<Wiring>(env.session());
    }
};

// How the program opens a window: each menu entry's request for it, and one naming the world's
// records by the shared presets.
std::vector<OpenRequest> openingsOf(const QString &window)
{
    return test::openingsOf(window, presets({{preset::Client, test::WorldClient},
                                             {preset::Machine, test::WorldMachine},
                                             {preset::Code, test::WorldMachine}}));
}

// A navigator of `d` that begins records of `ds` ("+").
DbNavigator *inserting(QDialog &d, const Dataset *ds)
{
    for (DbNavigator *n : d.findChildren<DbNavigator *>())
        if (n->dataset() == ds && (n->visibleButtons() & nav::Insert))
            return n;
    return nullptr;
}

// The pages that hold `w`, shown, as a click on their tabs does.
void showPagesHolding(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(p) >= 0)
                tabs->setCurrentWidget(p);
    QApplication::processEvents();
}

// Each window's first page, where a new record is begun.
void showFirstPages(QDialog &d)
{
    for (QTabWidget *tabs : d.findChildren<QTabWidget *>())
        tabs->setCurrentIndex(0);
    QApplication::processEvents();
}

void press(DbNavigator *n, DbNavigator::Button b)
{
    if (n->isVisible() && n->button(b)->isEnabled())
        QTest::mouseClick(n->button(b), Qt::LeftButton);
    else
        n->click(b);
}

// A record of a window: the `index`th navigator (in the window's order) begins records of a
// dataset with a master, whose records another navigator of the window begins.
struct UnderRecord {
    QString window;
    OpenRequest request;
    int index;
    QString master, detail;   // their tables
};

// What is done with the new record and the one typed under it.
enum class Then {
    Saved,       // the record's "✓"; then another one begun, and the window closed, "No" to its question
    Refused,     // its "✓" with a key another record has (or nothing typed, where it is numbered);
                 // then the window closed, "Sí", then "No"
    ClosedYes,   // the window closed, "Sí" to its question
};

const char *thenName(Then t)
{
    switch (t) {
    case Then::Saved: return "saved, another one closed with No";
    case Then::Refused: return "refused, closed with Sí, then No";
    case Then::ClosedYes: return "closed with Sí";
    }
    return "";
}

int rowsOf(Database &db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(db.dialect().quoteName(table))).toInt();
}

// A key part no record of the world has; `n` tells two new ones apart.
QVariant newKeyPart(const Column &c, int n)
{
    switch (c.type) {
    case ColType::Integer: return 776 + n;
    case ColType::Date: return QDate(2026, 12, 12 + n);
    default: return QString::number(776 + n);
    }
}

// Fills the new record of `ds` (just begun) as a copy of `shown`, the record it was begun over:
// what is still empty but the fields `kept` (the link to its master) and a number the server
// gives; with `key` set, its key parts that are typed take it.
void typeCopy(Dataset &ds, const QVector<QVariant> &shown, const QStringList &kept, const QVariantList &key = {})
{
    const TableDef &def = ds.def();
    for (size_t i = 0; i < def.columns().size(); ++i) {
        const Column &c = def.columns()[i];
        const qsizetype k = def.primaryKey().indexOf(c.name);
        if (c.type == ColType::AutoInc || kept.contains(c.name, Qt::CaseInsensitive))
            continue;
        if (k >= 0 && k < key.size())
            ds.setValue(c.name, key[k]);
        else if (ds.value(c.name).isNull() && !shown.value(int(i)).isNull())
            ds.setValue(c.name, shown.value(int(i)));
    }
}

// One run: the window opened, a new record begun with "+" and typed as a copy of the one shown
// (under a new key, or the shown one's), a record begun under it on its page with "+" and typed
// as a copy of the one shown there, then `then`.
void runUnder(const UnderRecord &r, Then then)
{
    UnderWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    Database &db = world.env.db();
    const std::string where = r.window.toStdString() + " " + r.master.toStdString() + " > " + r.detail.toStdString() + ", "
                              + thenName(then);
    const int masters = rowsOf(db, r.master), details = rowsOf(db, r.detail);
    const bool shown = test::openOnce(world.wiring->windows(), msg, r.window, r.request, [&](QDialog &d) {
        DbNavigator *detailNav = d.findChildren<DbNavigator *>().value(r.index);
        if (!detailNav || !detailNav->dataset() || !detailNav->dataset()->master()) {
            ADD_FAILURE() << where << ": the navigator is gone";
            return;
        }
        Dataset &detail = *detailNav->dataset();
        Dataset &master = *detail.master();
        DbNavigator *masterNav = inserting(d, &master);
        // The records shown before: the new ones are typed as copies of them.
        showPagesHolding(detailNav);
        const QVector<QVariant> detailShown = detail.isActive() ? detail.currentValues() : QVector<QVariant>();
        const QVector<QVariant> masterShown = master.currentValues();
        const QVariantList shownKey = master.currentKey();

        bool numbered = false;
        for (const QString &k : master.def().primaryKey())
            numbered = numbered || master.def().column(k)->type == ColType::AutoInc;
        // "+" on the record's page, typed; "+" on the page under it, typed: with `n` a new key,
        // else the key of the record shown.
        const auto begin = [&](int n) {
            showFirstPages(d);
            press(masterNav, DbNavigator::Insert);
            ASSERT_EQ(master.state(), DsState::Insert) << where << ": " << msg.texts().join('|').toStdString();
            QVariantList key;
            for (const QString &k : master.def().primaryKey())
                key << (n > 0 ? newKeyPart(*master.def().column(k), n) : shownKey.value(key.size()));
            // A numbered record cannot repeat another's key: it is refused with nothing typed in it.
            if (n > 0 || !numbered)
                typeCopy(master, masterShown, {}, key);
            showPagesHolding(detailNav);
            press(detailNav, DbNavigator::Insert);
            ASSERT_EQ(detail.state(), DsState::Insert) << where << ": " << msg.texts().join('|').toStdString();
            typeCopy(detail, detailShown, detail.detailFields());
            EXPECT_EQ(detail.newMaster(), &master) << where;
            msg.clear();
        };
        const auto stored = [&](int more, const char *when) {
            EXPECT_EQ(rowsOf(db, r.master), masters + more) << where << " " << when;
            EXPECT_EQ(rowsOf(db, r.detail), details + more) << where << " " << when;
        };
        // Closes the window with `answer` to its question; false when it asked none.
        const auto close = [&](MsgResult answer) {
            msg.clear();
            msg.answer(answer);
            d.reject();
            return msg.texts().value(0) == saveChangesQuestion();
        };
        switch (then) {
        case Then::Saved:
            begin(1);
            press(masterNav, DbNavigator::Post);
            EXPECT_EQ(msg.texts(), QStringList{}) << where;
            stored(1, "saved");
            // Under the new record: the rows shown under it.
            EXPECT_EQ(master.state(), DsState::Browse) << where;
            EXPECT_EQ(detail.state(), DsState::Browse) << where;
            EXPECT_EQ(detail.recordCount(), 1) << where;
            begin(2);
            close(MsgResult::No);
            stored(1, "then another one closed with No");
            break;
        case Then::Refused:
            begin(0);
            press(masterNav, DbNavigator::Post);
            EXPECT_EQ(msg.texts().size(), 1) << where << ": " << msg.texts().join('|').toStdString();
            stored(0, "refused");
            // Both as typed, to be put right.
            EXPECT_EQ(master.state(), DsState::Insert) << where;
            EXPECT_EQ(detail.state(), DsState::Insert) << where;
            if (close(MsgResult::Yes)) {
                EXPECT_EQ(msg.texts().size(), 2) << where << ": " << msg.texts().join('|').toStdString();
                stored(0, "closed with Sí, refused");
                // The window stays, with both as typed.
                EXPECT_TRUE(d.isVisible()) << where;
                EXPECT_EQ(master.state(), DsState::Insert) << where;
                EXPECT_EQ(detail.state(), DsState::Insert) << where;
                close(MsgResult::No);
            }
            // "No", or a window that drops a record being typed as it closes.
            stored(0, "closed");
            break;
        case Then::ClosedYes:
            begin(1);
            if (close(MsgResult::Yes)) {
                EXPECT_EQ(msg.texts(), QStringList{saveChangesQuestion()}) << where;
                EXPECT_FALSE(d.isVisible()) << where;
                stored(1, "closed with Sí");
            } else {
                stored(0, "closed without a question");
            }
            break;
        }
    });
    EXPECT_TRUE(shown) << where;
    // However it ended, never anything under a record not stored.
    EXPECT_EQ(rowsOf(db, r.detail) - details, rowsOf(db, r.master) - masters) << where << " at last";
}

} // namespace

// Every window where records are kept under a record (a page or a grid following the record
// shown: the client's breakdowns and ledgers, a machine's, a prospect's visits), found from the
// window registry and the datasets' master links: what is typed under a new record is stored
// only with it, after its save succeeds, by "✓" or by "Sí" to the question the window asks as it
// closes; "No" drops both; a save refused (a key another record has) stores neither and keeps
// both typed. Nothing is ever stored under a record that is not stored, nor under another one.
TEST(TypedUnderANewRecord, IsStoredOnlyWithItInEveryWindow)
{
    std::vector<UnderRecord> found;
    {
        UnderWorld world;
        std::set<std::pair<QString, QString>> seen;   // window, navigator's table
        test::lookAtEveryWindow(world.wiring->windows(), world.env.msg(), openingsOf,
                                [&](QDialog &d, const QString &name, const OpenRequest &request) {
                                    const QList<DbNavigator *> navs = d.findChildren<DbNavigator *>();
                                    for (int i = 0; i < navs.size(); ++i) {
                                        Dataset *ds = navs[i]->dataset();
                                        if (!ds || !ds->master() || !(navs[i]->visibleButtons() & nav::Insert)
                                            || !inserting(d, ds->master()))
                                            continue;
                                        if (seen.insert({name, ds->tableName()}).second)
                                            found.push_back({name, request, i, ds->master()->tableName(), ds->tableName()});
                                    }
                                });
    }
    QStringList names;
    for (const UnderRecord &r : found)
        names << r.window + QLatin1Char(' ') + r.master + QStringLiteral(" > ") + r.detail;
    std::cout << "Records under a record: " << names.join(QStringLiteral(", ")).toStdString() << std::endl;
    // The clients window's breakdowns and ledgers at least.
    EXPECT_GE(found.size(), 3u);
    for (const UnderRecord &r : found)
        for (Then then : {Then::Saved, Then::Refused, Then::ClosedYes})
            runUnder(r, then);
}
