/*
 * Checks, for each window in a table of cases, that pressing a navigator's "+" shows the same
 * blank new record whatever record stood before it, and that after the save every widget shows
 * what was stored. Each case gets its own NewRecordWorld, whose constructor fills a test database
 * and builds the Wiring that opens windows. ModalRunnerOverride hands the opened dialog to
 * checkNewRecord. That check stores two differing rows with storeRow and sample, takes a snapshot
 * of the widgets with shownValues after "+" over each row, and compares the snapshots with
 * differences. Before the save, newValue fills any key or required column the case leaves empty.
 */
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "app/ui/wiring.h"
#include "machines/ui/machines_window.h"
#include "parties/clients_hub.h"
#include "parties/company_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/money.h"
#include "platform/open_request.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;

inline namespace new_record_windows_test {

// What a window shows, widget by widget, in the order of its children.
using WidgetValues = std::vector<std::pair<QString, QString>>;

// An unnamed widget is named by its parent's name plus its class, recursing upward to a named
// ancestor. For example, an unnamed QCheckBox inside a widget named "Panel" becomes
// "Panel/QCheckBox", and a chain with no named ancestor starts with "/". Two unnamed siblings of
// one class get the same name, so one entry in `allowed` covers both.
QString widgetName(const QWidget *w)
{
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QString parent = w->parentWidget() ? widgetName(w->parentWidget()) : QString();
    return parent + QStringLiteral("/") + QString::fromLatin1(w->metaObject()->className());
}

// Takes one entry per value-bearing widget, in the order findChildren returns the descendants.
// Widgets of other classes are skipped, so layout-only children never shift the pairing by index
// in differences. Non-checkable buttons match no branch and are skipped too.
WidgetValues shownValues(QWidget &window)
{
    WidgetValues out;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        QString v;
        // The line edit inside a combo or a spin box is skipped, because the box's own branch
        // below reports the same text once.
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // The text of a combo or a spin box is read from the box.
            if (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue;
            v = e->text();
        } else if (auto *c = qobject_cast<QComboBox *>(w)) {
            v = c->currentText();
        } else if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isCheckable()) {
            v = b->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]");
        } else if (auto *l = qobject_cast<QLabel *>(w)) {
            v = l->text();
        } else if (auto *p = qobject_cast<QPlainTextEdit *>(w)) {
            v = p->toPlainText();
        } else if (auto *t = qobject_cast<QTextEdit *>(w)) {
            v = t->toPlainText();
        } else if (auto *s = qobject_cast<QAbstractSpinBox *>(w)) {
            v = s->text();
        } else {
            continue;
        }
        out.emplace_back(widgetName(w), v);
    }
    return out;
}

// The widgets whose values differ, "name: first | second", but those in `allowed`.
QStringList differences(const WidgetValues &a, const WidgetValues &b, const QStringList &allowed = {})
{
    QStringList out;
    // Pairs are matched by position, so a size mismatch would make every later pair meaningless. A
    // single line giving both counts is returned instead, and `allowed` cannot suppress it.
    if (a.size() != b.size())
        return {QStringLiteral("%1 widgets against %2").arg(a.size()).arg(b.size())};
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second && !allowed.contains(a[i].first))
            out << QStringLiteral("%1: «%2» | «%3»").arg(a[i].first, a[i].second, b[i].second);
    return out;
}

// A value of `c` that no new record holds: variant 1 and 2 differ in every column.
QVariant sample(const Column &c, int variant)
{
    // For a Text column "Local" limited to 5 chars, variants 1 and 2 give "P1LOC" and "P2LOC".
    // Dates give 11/01/2025 and 12/02/2025, Times give 07:01:01 and 08:02:02, and Booleans give
    // true and false.
    switch (c.type) {
    case ColType::Text: {
        const QString t = QStringLiteral("P%1%2").arg(variant).arg(c.name.toUpper());
        // The value is cut to the column's width, but at least one character is kept even when
        // maxChars() is 0 or less.
        return t.left(std::max(1, c.maxChars()));
    }
    case ColType::Memo: return QStringLiteral("Nota %1").arg(variant);
    case ColType::Integer: return variant + 1;
    case ColType::Float:
    case ColType::Money: return 2.5 * variant;
    case ColType::Date: return QDate(2025, variant, 10 + variant);
    case ColType::Time: return QTime(variant + 6, variant, variant);
    case ColType::DateTime: return QDateTime(QDate(2025, variant, 10 + variant), QTime(variant + 6, 0));
    case ColType::Boolean: return variant == 1;
    // An invalid QVariant makes storeRow leave the column out of the INSERT, so the row gets the
    // database's own value for it.
    case ColType::Graphic:
    case ColType::AutoInc: return {};
    }
    return {};
}

// A new record's value for an empty column that must be filled.
QVariant newValue(const Column &c)
{
    switch (c.type) {
    // The value starts with "N" rather than sample's "P", so a text key filled this way never
    // equals either stored row's key. With maxChars() 5 it gives "N9", and with 1 just "N".
    // Likewise 9, 9.0 and 2026 differ from sample's 2 or 3, 2.5 or 5.0, and 2025.
    case ColType::Text: return QStringLiteral("N").left(std::max(1, c.maxChars())) + QStringLiteral("9").left(c.maxChars() - 1);
    case ColType::Integer: return 9;
    case ColType::Float:
    case ColType::Money: return 9.0;
    case ColType::Date: return QDate(2026, 12, 13);
    // Other types reuse variant 1, for example "Nota 1" for a Memo.
    default: return sample(c, 1);
    }
}

// A stored row of `table` with every column set (variant 1 or 2) over `over`; its key.
QVariantList storeRow(Database &db, const TableDef &def, int variant, const QVariantMap &over)
{
    QStringList cols, params;
    QVariantMap binds;
    for (const Column &c : def.columns()) {
        QVariant v = over.contains(c.name) ? over.value(c.name) : sample(c, variant);
        if (!v.isValid())
            continue;
        // Placeholders are numbered by the columns already bound, not by column position, so
        // skipped columns leave no gaps: :v0, :v1, and so on.
        const QString p = QStringLiteral(":v%1").arg(cols.size());
        cols << db.dialect().quoteName(c.name);
        params << p;
        binds.insert(p, v);
    }
    execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(db.dialect().quoteName(def.name()), cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
            binds);
    QVariantList key;
    for (const QString &k : def.primaryKey()) {
        const Column *c = def.column(k);
        // An auto-increment key is read back after the insert as the table's largest value, taken
        // as the row just stored. Other key columns repeat the value that was inserted.
        if (c->type == ColType::AutoInc)
            key << scalar(db, QStringLiteral("SELECT MAX(%1) FROM %2").arg(db.dialect().quoteName(k), db.dialect().quoteName(def.name())));
        else
            key << (over.contains(k) ? over.value(k) : sample(*c, variant));
    }
    return key;
}

// Describes one window to check: how it is opened, which navigator to press and on which tab, the
// overrides the two earlier rows need, and which widgets may change across the save.
struct NewRecordCase {
    const char *window;        // its registry name
    // Passed with `presets` to the registry's OpenRequest.
    int mode;
    QVariantMap presets;
    const char *table;         // the table whose navigator offers "+"
    int page;                  // the page that navigator stands on; -1: as the window opens
    QVariantMap previous;      // the records shown before "+", over generated values
    QVariantMap second;        // the second of them, over `previous`
    QVariantMap typed;         // what the user gives the new record, beyond its key
    QStringList aside;         // widgets that show no field of the record (a search list), or
                               // that its save fills itself
};

// Gives each case a fresh environment. It holds a logged-in user, default company "A", clients
// 00001 and 00002, and machine 0001 at client 00001 with model M1. It also holds the manufacturers
// and models that the cases' values refer to.
struct NewRecordWorld {
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;

    NewRecordWorld()
    {
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES ('0001', 'B', '00001', 'M1', 'A')"));
        execute(env.db(), QStringLiteral("INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO'), ('F2', 'FABRICA DOS')"));
        execute(env.db(), QStringLiteral("INSERT INTO Modelos (Codigo, Modelo, Homologacion, Fabricante, LEC) VALUES "
                                         "('M1', 'MODELO UNO', 'B1/111', 'FABRICA UNO', 3), ('M2', 'MODELO DOS', 'B1/222', 'FABRICA DOS', 4), "
                                         "('M3', 'MODELO TRES', 'B1/333', 'FABRICA UNO', NULL)"));
        // The Wiring is built last, over a session whose user has already logged in and whose rows
        // are already stored.
        wiring = std::make_unique<Wiring>(env.session());
    }
};

// Returns the first navigator in findChildren order whose dataset's table matches, ignoring case,
// and which shows an Insert button. Returns null when none does.
DbNavigator *navigatorOf(QDialog &d, const char *table)
{
    for (DbNavigator *n : d.findChildren<DbNavigator *>())
        if (n->dataset() && n->dataset()->tableName().compare(QLatin1String(table), Qt::CaseInsensitive) == 0
            && (n->visibleButtons() & nav::Insert))
            return n;
    return nullptr;
}

// One window: "+" over two different records shows the same new record, and after its save
// every widget shows what was stored (the record left and found again shows the same).
void checkNewRecord(QDialog &d, const NewRecordCase &c, NewRecordWorld &world)
{
    const std::string where = c.window;
    // The tab is chosen before the navigator is looked for, so a case naming a page checks the
    // navigator that page shows.
    if (c.page >= 0)
        d.findChild<QTabWidget *>()->setCurrentIndex(c.page);
    DbNavigator *nav = navigatorOf(d, c.table);
    ASSERT_NE(nav, nullptr) << where;
    ASSERT_TRUE(nav->visibleButtons() & nav::Insert) << where;
    Dataset *ds = nav->dataset();
    ASSERT_TRUE(ds && ds->isActive()) << where;
    const TableDef &def = ds->def();
    QVariantList previous[2];
    QVariantMap over = c.previous;
    for (int v = 0; v < 2; ++v) {
        previous[v] = storeRow(world.env.db(), def, v + 1, over);
        // `second` is merged into `over` only after the first row is stored, so it shapes the
        // second row alone.
        over.insert(c.second);
    }
    // Refreshed so the dataset sees the two rows inserted straight into the database before locate
    // looks for them.
    ds->refresh();

    WidgetValues newOver[2];
    for (int v = 0; v < 2; ++v) {
        // For each stored row, the test stands on it, presses "+", and takes a snapshot. The first
        // insert is cancelled so the second locate starts from browse. The second insert stays
        // open to be filled and saved.
        ASSERT_TRUE(ds->locate(def.primaryKey(), previous[v], {})) << where;
        nav->click(DbNavigator::Insert);
        ASSERT_EQ(ds->state(), DsState::Insert) << where;
        newOver[v] = shownValues(d);
        if (v == 0)
            nav->click(DbNavigator::Cancel);
    }
    // Equal snapshots mean no widget carried a value over from the record under the cursor, since
    // the two rows differ in their generated columns.
    EXPECT_EQ(differences(newOver[0], newOver[1]), QStringList{}) << where << ": the new record shows the record before it";

    // Null key columns get newValue first, then the case's typed values are set, then newValue
    // fills any required column still null. The first and last steps only fill nulls, so typed
    // values are never overwritten.
    for (const QString &k : def.primaryKey())
        if (ds->value(k).isNull() && def.column(k)->type != ColType::AutoInc)
            ds->setValue(k, newValue(*def.column(k)));
    for (auto it = c.typed.begin(); it != c.typed.end(); ++it)
        ds->setValue(it.key(), it.value());
    for (const Column &col : def.columns())
        if (col.required && ds->value(col.name).isNull())
            ds->setValue(col.name, newValue(col));
    // This snapshot is what the user sees before saving; the final comparison expects exactly this
    // again.
    const WidgetValues typed = shownValues(d);
    // Cleared so the assertion below sees only the messages raised by the save.
    world.env.msg().clear();
    // A grid's row is stored as the row is left, when its navigator has no save button.
    if (nav->visibleButtons() & nav::Post)
        nav->click(DbNavigator::Post);
    else
        guarded(world.env.msg(), [&] { ds->post(); });
    ASSERT_EQ(world.env.msg().texts(), QStringList{}) << where;
    ASSERT_EQ(ds->state(), DsState::Browse) << where;

    // Left for another record and found again: what it shows is what is stored.
    const QVariantList key = ds->currentKey();
    // Moving to the first stored row and back to the new key makes the widgets show the record as
    // found again, not as it stood while being edited.
    ASSERT_TRUE(ds->locate(def.primaryKey(), previous[0], {})) << where;
    ASSERT_TRUE(ds->locate(def.primaryKey(), key, {})) << where;
    EXPECT_EQ(differences(typed, shownValues(d), c.aside), QStringList{}) << where << ": shown before the save | after";
}

} // namespace

TEST(NewRecordWindows, PlusShowsOnlyTheNewRecordAndEveryBoxShowsWhatItsSaveStored)
{
    // Some windows appear more than once, each time with a different table or page. Values such as
    // client 00001, machine 0001 and company "A" name rows that NewRecordWorld inserts.
    const NewRecordCase cases[] = {
        {"TFMaquinas", 0, {}, "MAQUINAS", -1,
         {{"Modelo", "M1"}, {"Local", "00001"}, {"Empresa", "A"}, {"Tipo", "B"}, {"LibN1", 3}},
         {{"Modelo", "M2"}, {"Local", "00002"}, {"LibN1", 2}},
         {{"Tipo", "B"}, {"Modelo", "M3"}, {"Empresa", "A"}},
         {"EditLocal", "NombreLocal"}},
        {"TFModelos", 0, {}, "Modelos", -1, {{"Fabricante", "FABRICA UNO"}}, {{"Fabricante", "FABRICA DOS"}}, {}, {}},
        {"TFFabricantes", 0, {}, "Fabricantes", -1, {}, {}, {}, {}},
        {"TFClientes", 0, {}, "Clientes", -1, {{"Empresa", "A"}}, {}, {}, {}},
        {"TFZonas", 0, {}, "Zonas", -1, {}, {}, {}, {"ComboZonas"}},
        {"TFTipoLocales", 0, {}, "TipoLocales", -1, {}, {}, {}, {}},
        {"TFOperarios", 0, {}, "Empleados", -1, {}, {}, {}, {"ComboCodigos"}},
        {"TFId", 1, presets({{preset::Client, QStringLiteral("00001")}}), "Id", -1, {{"Local", "00001"}}, {}, {{"Id", "A-NUEVA"}}, {}},
        {"TFTitulares", 0, {}, "Titulares", -1, {}, {}, {}, {}},
        {"TFEmpresasVarias", 0, {}, "EmpresasVarias", -1, {}, {}, {}, {}},
        {"TFClientesPotenciales", 0, {}, "ClientesPotenciales", -1, {}, {}, {{"Local", "BAR NUEVO"}}, {}},
        {"TFEventos", 0, presets({{preset::Date, QDate(2026, 12, 13)}}), "Even", -1, {{"Fecha", QDate(2026, 12, 13)}}, {}, {}, {}},
        {"TFAverias", 0, {}, "Averias", -1, {{"Estado", "ACTIVA"}}, {}, {}, {}},
        {"TFClientes", 0, {}, "Averias", parties::PageAverias, {{"Cliente", "00001"}}, {}, {}, {}},
        {"TFEmpresa", 0, {}, "Reparto", parties::CompanyPagePercentage, {}, {}, {}, {}},
        {"TFHistoInstala", 3, presets({{preset::Machine, QStringLiteral("0001")}}), "Instala", -1, {{"Maquina", "0001"}}, {}, {}, {}},
        {"TFTiposEmpreVarias", 0, {}, "TiposEmpreVarias", -1, {}, {}, {}, {"Selector"}},
        {"TFClientes", 0, {}, "Prestamos", parties::PagePrestamos, {{"Cliente", "00001"}}, {}, {}, {}},
        {"TFClientes", 0, {}, "Vales", parties::PageVales, {{"Cliente", "00001"}}, {}, {}, {}},
        {"TFMaquinas", 1, presets({{preset::Code, QStringLiteral("0001")}}), "GastosMaq", machines::TFMaquinas::Financiero,
         {{"Maquina", "0001"}}, {}, {}, {}},
        {"TFMaquinas", 1, presets({{preset::Code, QStringLiteral("0001")}}), "CargasMaq", machines::TFMaquinas::GestionHopper,
         {{"Maquina", "0001"}}, {}, {}, {}},
    };
    for (const NewRecordCase &c : cases) {
        // A new world for each case, so rows stored by one case never appear in the next window.
        NewRecordWorld world;
        bool shown = false;
        // Only the first dialog run modally is checked. Any later dialog opened during the check
        // is shown and rejected at once, so its modal run returns.
        ModalRunnerOverride runner([&](QDialog &d) {
            d.show();
            if (!shown) {
                shown = true;
                checkNewRecord(d, c, world);
            }
            // Rejecting ends the modal run, so open() returns to this loop.
            d.reject();
            return int(QDialog::Rejected);
        });
        world.wiring->windows().open(QString::fromLatin1(c.window), OpenRequest{c.mode, c.presets});
        // A false `shown` means the window never reached the modal runner, so the check never ran.
        EXPECT_TRUE(shown) << c.window;
        // Any message raised while the window opened, ran or closed fails the case.
        EXPECT_EQ(world.env.msg().texts(), QStringList{}) << c.window;
    }
}
