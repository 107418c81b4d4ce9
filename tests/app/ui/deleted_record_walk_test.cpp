#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <set>

#include "app/all_tables.h"
#include "app/ui/wiring.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/money.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/shared_database.h"
#include "support/test_env.h"
#include "support/ui/window_openings.h"

using namespace ravelmon;

// Every grid and record window of the registry, on a database file two workstations share: a
// record is being typed into on this one when the other deletes it. Leaving the row tells it
// once ("El registro de … ha sido borrado por otro usuario"), drops what was typed and shows the
// rows as stored; the pages then change and the window closes with Escape, with nothing more said.
inline namespace deleted_record_walk_test {

// Two of most things, so that a row being typed has another to be left for.
void seedTwoOfEach(Database &db)
{
    const char *const inserts[] = {
        "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1), ('B', 'SEGUNDA', 0)",
        "INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00001', 'BAR ALFA', 'A'), ('00002', 'BAR BETA', 'A')",
        "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO'), ('F2', 'FABRICA DOS')",
        "INSERT INTO Modelos (Codigo, Modelo, Fabricante) VALUES ('M1', 'MODELO UNO', 'FABRICA UNO'), "
        "('M2', 'MODELO DOS', 'FABRICA DOS')",
        "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Empresa, Modelo) VALUES ('M001', 'B', '00001', 'A', 'M1'), "
        "('M002', 'B', '00001', 'A', 'M1')",
        "INSERT INTO Instala (Maquina, Fecha, CodLocal) VALUES ('M001', '2026-01-02', '00001'), ('M001', '2026-02-02', '00001')",
        "INSERT INTO Titulares (Dni, Titular) VALUES ('B111', 'TITULAR UNO'), ('B222', 'TITULAR DOS')",
        "INSERT INTO Empleados (Codigo, Nombre) VALUES ('JUAN', 'JUAN GIL'), ('PEPE', 'PEPE PEREZ')",
        "INSERT INTO Zonas (Zona) VALUES ('NORTE'), ('SUR')",
        "INSERT INTO TipoLocales (TipoCliente) VALUES ('BAR'), ('CAFE')",
        "INSERT INTO TiposEmpreVarias (Tipo) VALUES ('BANCO'), ('TALLER')",
        "INSERT INTO EmpresasVarias (Empresa, Fecha) VALUES ('TALLER', '2023-03-03'), ('BANCO', '2023-03-04')",
        "INSERT INTO Prestamos (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', 'ENTREGA', 100, 0, 100), ('00001', '2026-12-02', 'DEVOLUCION', 0, 30, 70)",
        "INSERT INTO PrestamosRec (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', 'ENTREGA', 100, 0, 100), ('00001', '2026-12-02', 'DEVOLUCION', 0, 30, 70)",
        "INSERT INTO PrestamosPer (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', 'ENTREGA', 100, 0, 100), ('00001', '2026-12-02', 'DEVOLUCION', 0, 30, 70)",
        "INSERT INTO Vales (Cliente, Fecha, Hora, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', '09:00:00', 'VALE', 50, 0, 50), ('00001', '2026-12-02', '09:00:00', 'DEVOLUCION', 0, 20, 30)",
        "INSERT INTO ValesCarga (Cliente, Fecha, Concepto, Debe, Haber, Saldo) VALUES "
        "('00001', '2026-12-01', 'ENTREGA', 50, 0, 50), ('00001', '2026-12-02', 'DEVOLUCION', 0, 20, 30)",
        "INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe) VALUES ('M001', '2026-12-01', 'REPARACION', 30), "
        "('M001', '2026-12-02', 'PINTURA', 20)",
        "INSERT INTO Averias (Cliente, Maquina, Fecha, Hora, Estado) VALUES ('00001', 'M001', '2026-12-01', '08:00:00', 'ACTIVA'), "
        "('00001', 'M002', '2026-12-02', '08:00:00', 'ACTIVA')",
        "INSERT INTO Even (Fecha, Hora, Breve, Local) VALUES ('2026-12-13', '09:00:00', 'VISITA', '00001'), "
        "('2026-12-13', '10:00:00', 'VISITA', '00002')",
        "INSERT INTO ClientesPotenciales (Local) VALUES ('BAR NUEVO'), ('BAR OTRO')",
        "INSERT INTO VisitasPotenciales (Cliente, Fecha, Notas) VALUES (1, '2026-12-01', 'PRIMERA VISITA'), "
        "(1, '2026-12-02', 'SEGUNDA VISITA')",
        "INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber, Saldo) VALUES "
        "('M001', '2026-12-01', '09:00:00', 'CARGA', '00001', 10, 0, 10), ('M001', '2026-12-02', '09:00:00', 'CARGA', '00001', 5, 0, 15)",
        "INSERT INTO Cambios (CODMAQ, Fecha, Hora, Dispositivo) VALUES ('M001', '2026-12-01', '09:00:00', 'D1'), "
        "('M001', '2026-12-02', '09:00:00', 'D1')",
        "INSERT INTO Id (Id, Local, Tipo, Notas, Maquina) VALUES ('A-1', '00001', 'B', 'UNA', 'M001'), "
        "('A-2', '00001', 'B', 'OTRA', 'M002')",
        "INSERT INTO HisTitu (Local, Dni, Titular, FAlta) VALUES ('00001', 'B111', 'TITULAR UNO', '2026-01-01'), "
        "('00001', 'B222', 'TITULAR DOS', '2026-06-01')",
        "INSERT INTO EnlaceContable (CodLocal, CtaIngresosA) VALUES ('00001', '700'), ('00002', '701')",
        "INSERT INTO Reparto (Hasta, Reparto) VALUES (100, 50), (200, 60)",
        "INSERT INTO Recauda (Fecha, Hora, CodLocal, Maquina, Modelo, Tipo, Empresa, EurBruto) VALUES "
        "('2026-12-01', '10:00:00', '00001', 'M001', 'M1', 'B', 'A', 100), ('2026-12-03', '10:00:00', '00001', 'M001', 'M1', 'B', 'A', 120)",
        "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050) VALUES ('2026-12-03', 'M001', '00001', 31), "
        "('2026-12-04', 'M001', '00001', 32)",
        "INSERT INTO AuxPlaca (Fecha, Hora, CodLocal, Maquina, memo1) VALUES ('2026-12-03', '10:00:00', '00001', 'M001', 'UNA'), "
        "('2026-12-04', '10:00:00', '00001', 'M001', 'OTRA')",
    };
    for (const char *sql : inserts)
        execute(db, QString::fromLatin1(sql));
}

// This workstation's session, a user with every right, on a file another workstation opens too.
struct SharedWorld {
    const test::NoWindowLeft noneLeft;   // looks last
    Schema schema;
    std::optional<test::SharedDatabase> file;
    std::unique_ptr<Database> other;   // the other workstation
    test::TestEnv env;                 // goes before the file it works on
    std::unique_ptr<Wiring> wiring;

    SharedWorld()
    {
        declareAllTables(schema);
        file.emplace(test::SharedDatabase::Kind::SqliteFile, schema);
        env.session().useMainDatabase(file->config());
        env.session().openMain();
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        seedTwoOfEach(env.db());
        other = file->connect();
        wiring = std::make_unique<Wiring>(env.session());
    }

    // The other workstation deletes the row of `def`'s table under `key`.
    void deleteElsewhere(const TableDef &def, const QVariantList &key)
    {
        const SqlDialect &dialect = other->dialect();
        QStringList conds;
        QVariantMap binds;
        for (int i = 0; i < def.primaryKey().size(); ++i) {
            const QString p = QStringLiteral(":k%1").arg(i);
            conds << dialect.nullSafeEqual(dialect.quoteName(def.primaryKey()[i]), p);
            binds.insert(p, key.value(i));
        }
        const int rows = execute(*other, QStringLiteral("DELETE FROM %1 WHERE %2").arg(dialect.quoteName(def.name()), conds.join(QStringLiteral(" AND "))),
                                 binds);
        EXPECT_EQ(rows, 1) << def.name().toStdString();
    }
};

std::vector<OpenRequest> deadOpenings(const QString &window)
{
    return test::openingsOf(window, presets({{preset::Client, QStringLiteral("00001")},
                                             {preset::Machine, QStringLiteral("M001")},
                                             {preset::Code, QStringLiteral("M001")},
                                             {preset::Date, QDate(2026, 12, 13)}}));
}

// What the message box showed, one line.
std::string said(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | ")).toStdString();
}

void settleEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The pages that hold `w`, shown, as a click on their tabs does.
void showPagesWith(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(p) >= 0)
                tabs->setCurrentWidget(p);
    settleEvents();
}

void pressOn(DbNavigator &n, DbNavigator::Button b)
{
    if (n.isVisible() && n.button(b)->isEnabled())
        QTest::mouseClick(n.button(b), Qt::LeftButton);
    else
        n.click(b);
}

// A navigator whose records the user types into: its own edit or save, or a grid typed in place
// beside it (new rows and deletions only on the navigator).
bool typedInto(const DbNavigator &n)
{
    return n.dataset() && (n.visibleButtons() & (nav::Edit | nav::Post | nav::Insert));
}

// The grid of `d` that shows `ds`, visible; null when the record is shown in boxes only.
QAbstractItemView *gridOf(QDialog &d, const Dataset &ds)
{
    for (QAbstractItemView *v : d.findChildren<QAbstractItemView *>())
        if (auto *m = dynamic_cast<DatasetModel *>(v->model()); m && &m->dataset() == &ds && v->isVisible())
            return v;
    return nullptr;
}

// Types into the current record of `ds` (in edit) a field that is not its link to its master (a
// note first, then a text, then an amount, then, in a table of keys alone, its key), one that
// takes it without a word; the field's name, empty when none would.
QString typeSomething(Dataset &ds, ScriptedMessageBox &msg)
{
    const TableDef &def = ds.def();
    const auto takes = [&](const Column &c) {
        const QVariant was = ds.value(c.name);
        const QVariant typed = c.type == ColType::Integer ? QVariant(was.toLongLong() + 1)
                               : c.type == ColType::Money ? QVariant(Money::fromDb(was).toDouble() + 1)
                                                          : QVariant(QStringLiteral("ZQ").left(c.maxChars() > 0 ? std::min(2, c.maxChars()) : 2));
        if (guarded(msg, [&] { ds.setValue(c.name, typed); }) && msg.shown().empty() && ds.isModified())
            return true;
        msg.clear();
        guarded(msg, [&] { ds.setValue(c.name, was); });
        msg.clear();
        return false;
    };
    for (const bool key : {false, true})
        for (const ColType kind : {ColType::Memo, ColType::Text, ColType::Integer, ColType::Money})
            for (const Column &c : def.columns())
                if (c.type == kind && def.primaryKey().contains(c.name) == key && !ds.detailFields().contains(c.name) && takes(c))
                    return c.name;
    return {};
}

// A record of a window typed into: the `index`th navigator of the window.
struct DeadCase {
    QString window;
    OpenRequest request;
    int index;
    QString table;
};

// The walk of one case; what was looked at, for the summary.
QString walkDead(QDialog &d, const DeadCase &c, SharedWorld &world)
{
    ScriptedMessageBox &msg = world.env.msg();
    const std::string where = c.window.toStdString() + " " + c.table.toStdString();
    DbNavigator *nav = d.findChildren<DbNavigator *>().value(c.index);
    if (!nav || !nav->dataset()) {
        ADD_FAILURE() << where << ": the navigator is gone";
        return {};
    }
    Dataset &ds = *nav->dataset();
    showPagesWith(nav);
    if (!ds.isActive() || ds.isEmpty())
        return {};
    msg.clear();
    // The user begins typing: the navigator's edit, or typing into the grid's row.
    if (nav->visibleButtons() & nav::Edit)
        pressOn(*nav, DbNavigator::Edit);
    else
        guarded(msg, [&] { ds.edit(); });
    if (ds.state() != DsState::Edit)
        return {};
    const QVariantList key = ds.currentKey();
    const QString field = typeSomething(ds, msg);
    if (field.isEmpty()) {
        guarded(msg, [&] { ds.cancel(); });
        return {};
    }
    world.deleteElsewhere(ds.def(), key);
    msg.clear();

    // The row left: for another row of its grid, or by the navigator; a record alone in its
    // cursor is left by the page change, or by the closing (which asks about it first).
    const QString gone = QStringLiteral("El registro de %1 ha sido borrado por otro usuario").arg(ds.tableName());
    QStringList told;   // every message but the closing's question, in order
    const auto take = [&] {
        for (const QString &t : msg.texts())
            if (t != saveChangesQuestion())
                told << t;
        msg.clear();
    };
    QAbstractItemView *grid = gridOf(d, ds);
    const int other = ds.recNo() == 0 ? 1 : ds.recNo() - 1;
    QString left = QStringLiteral("page");
    if (ds.recordCount() > 1) {
        if (grid) {
            left = QStringLiteral("grid");
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->model()->index(other, 0)).center());
        } else {
            left = QStringLiteral("navigator");
            pressOn(*nav, ds.recNo() == 0 ? DbNavigator::Next : DbNavigator::Prior);
        }
        settleEvents();
        EXPECT_EQ(said(msg.texts()), said({gone})) << where << ", the row left by the " << left.toStdString();
        // The typing dropped; the rows as stored.
        EXPECT_FALSE(ds.isEditing()) << where;
        EXPECT_FALSE(ds.locate(ds.def().primaryKey(), key, {})) << where << ": the dead row is still shown";
        if (grid) {
            EXPECT_EQ(grid->model()->rowCount(), ds.recordCount()) << where;
        }
        take();
    }

    // Every page changed to, and back.
    for (QTabWidget *tabs : d.findChildren<QTabWidget *>()) {
        const int first = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page)
            if (tabs->isVisible() && page != tabs->currentIndex() && tabs->isTabVisible(page) && tabs->isTabEnabled(page)) {
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(page).center());
                settleEvents();
                EXPECT_EQ(tabs->currentIndex(), page) << where << ": page «" << tabs->tabText(page).toStdString()
                                                      << "» not shown: " << said(msg.texts());
                take();
            }
        if (tabs->isVisible() && first != tabs->currentIndex()) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(first).center());
            settleEvents();
            take();
        }
    }

    // Escape closes the window. (A window that goes once closed goes after the walk.)
    const QPointer<Dataset> cursor(&ds);
    QTest::keyClick(&d, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.isVisible()) << where << ": Escape did not close the window: " << said(msg.texts());
    take();
    // Told once, whichever action met it.
    EXPECT_EQ(said(told), said({gone})) << where << ", left by the " << left.toStdString();
    EXPECT_FALSE(cursor && cursor->isEditing()) << where;
    return c.window + QLatin1Char(' ') + c.table + QStringLiteral(" (") + field + QStringLiteral(", ") + left + QLatin1Char(')');
}

// Opens the case's window in a world of its own and walks it.
QString runDead(const DeadCase &c)
{
    SharedWorld world;
    QString walked;
    const test::RefuseOwnLoops closer;
    world.env.msg().clear();
    EXPECT_TRUE(test::openOnce(world.wiring->windows(), world.env.msg(), c.window, c.request,
                               [&](QDialog &d) { walked = walkDead(d, c, world); }))
        << c.window.toStdString();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->hide();
    return walked;
}

} // namespace deleted_record_walk_test

TEST(DeletedByAnotherWorkstation, EveryWindowTellsItOnceDropsTheTypingAndCanBeLeft)
{
    std::vector<DeadCase> found;
    {
        SharedWorld world;
        std::set<std::pair<QString, QString>> seen;   // window, navigator's table
        const test::RefuseOwnLoops closer;
        test::lookAtEveryWindow(world.wiring->windows(), world.env.msg(), deadOpenings,
                                [&](QDialog &d, const QString &name, const OpenRequest &request) {
                                    const QList<DbNavigator *> navs = d.findChildren<DbNavigator *>();
                                    for (int i = 0; i < navs.size(); ++i)
                                        if (typedInto(*navs[i]) && seen.insert({name, navs[i]->dataset()->tableName()}).second)
                                            found.push_back({name, request, i, navs[i]->dataset()->tableName()});
                                });
    }
    QStringList walked, notWalked;
    for (const DeadCase &c : found) {
        const QString w = runDead(c);
        (w.isEmpty() ? notWalked : walked) << (w.isEmpty() ? c.window + QLatin1Char(' ') + c.table : w);
    }
    std::cout << "Walked: " << walked.join(QStringLiteral(", ")).toStdString() << "\nNo record to type into: "
              << notWalked.join(QStringLiteral(", ")).toStdString() << std::endl;
    // The clients window's client and its ledgers at least.
    EXPECT_GE(walked.size(), 6);
}
