/*
 * Tests for the cash-count window (TFArqueos), driven by replacing the modal runner so each dialog
 * the code opens lands in a test callback that picks its branch by the dialog's type, acts on it,
 * closes it and returns Rejected. The first two tests reach the count through the client window's
 * collections page and the new-collection window, so the count belongs to the entry until its
 * "Grabar". The StoredCount fixture seeds a stored collection and its count, then opens the count
 * directly through the window registry with client, machine, date and editable presets, keeping
 * whatever the window hands back in `picked`. The remaining tests check when the stored count
 * opens view-only, how storing rewrites the gross, and what the hopper and adjustments buttons
 * open.
 */
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "collections/cash_count.h"
#include "collections/coin_counters.h"
#include "collections/collection_world.h"
#include "collections/new_collection.h"
#include "collections/ui/entry_typing.h"
#include "collections/ui/cash_count_window.h"
#include "collections/ui/collection_pages.h"
#include "collections/ui/new_collection_window.h"
#include "machines/ui/hopper_check_window.h"
#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/open_request.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// Date of the stored collection and of its count in StoredCount; the optional later collection
// falls seven days after it.
const QDate countDate(2026, 12, 10);

// Selecting all first makes the typed text replace what the field holds. editingFinished is
// emitted directly because keyClicks does not move focus away, and the window reacts to that
// signal.
void type(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
    emit e->editingFinished();
}

// Converts through Money::fromDb so amounts compare as plain doubles such as 50.0.
double money(Database &db, const QString &sql) { return Money::fromDb(scalar(db, sql)).toDouble(); }

// A collector counts the cash of a new collection: the "Arqueo" button of the new-collection
// window opens the count on the entry, whose gross then follows; the count is the entry's own,
// and cancelling the entry drops it.
TEST(CashCountWindow, ANewCollectionsCountFromItsArqueoButton)
{
    test::TestEnv env;
    // With Paso 0.2 and stored readings of 1000 in and 400 out, typed readings of 1500 and 600
    // give (500 − 200) × 0.2 = 60, the first gross expected below.
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                           {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}},
                               .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}}});
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env.session());
    collections::registerWindows(registry, env.session(), clients);

    // counts tallies how often the count window opens. gross keeps the entry's gross as text, once
    // before the count and once after it.
    int counts = 0;
    QStringList gross;
    // The dialogs nest: the client window's button opens the new-collection window, whose "Arqueo"
    // button opens the count, each running through this same callback while its parent's branch is
    // still executing.
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageRecaudaciones);
            c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"))->click();
        } else if (auto *w = qobject_cast<TFNuevaRec *>(&d)) {
            w->BotonSelec->click();
            test::enterReading(w->EditEntrada, QStringLiteral("1500"));
            test::enterReading(w->EditSalida, QStringLiteral("600"));
            // Gross before the count, from the readings alone.
            gross << w->EditBruto->text();
            EXPECT_TRUE(w->BotonArqueo->isEnabled());
            w->BotonArqueo->click();
            gross << w->EditBruto->text();
            // The entry's own until its "Grabar".
            EXPECT_EQ(scalar(w->entry().ownRows(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")).toInt(), 1);
            EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")).toInt(), 0);
            // Cancelling the entry must also drop the count it owns.
            w->BotonCancelar->click();
            EXPECT_EQ(scalar(w->entry().ownRows(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")).toInt(), 0);
            EXPECT_TRUE(w->close());
        } else if (auto *a = qobject_cast<TFArqueos *>(&d)) {
            ++counts;
            // In a new collection the counters button stays hidden and the navigator offers only
            // insert, delete, post and cancel.
            EXPECT_EQ(a->count().mode(), CashCount::Mode::NewCollection);
            EXPECT_FALSE(a->BotonContadores->isVisible());
            EXPECT_EQ(a->navigator()->visibleButtons(), nav::Insert | nav::Delete | nav::Post | nav::Cancel);
            a->navigator()->click(DbNavigator::Insert);
            type(a->edit("20Euros"), "80");
            type(a->edit("1Euro"), "-3");   // a negative amount shows red and stays out
            EXPECT_EQ(a->amountColour("1Euro"), TotalColour::Red);
            EXPECT_EQ(a->amountColour("20Euros"), TotalColour::Black);
            type(a->edit("Ajuste"), "5.5");
            // The adjustment is shown in the locale's format, with a decimal comma and two
            // decimals.
            EXPECT_EQ(a->edit("Ajuste")->text(), QStringLiteral("5,50"));
            // The total holds only the 80 of twenty-euro notes: the refused negative amount and
            // the adjustment are not added to it.
            EXPECT_EQ(a->EditTotal->text(), QStringLiteral("80,00 €"));
            a->navigator()->click(DbNavigator::Post);
            // Posting must raise no message at all.
            EXPECT_EQ(env.msg().texts(), QStringList{});
            EXPECT_TRUE(a->close());
        }
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.mode = 7;
    r.setPreset(preset::Client, test::WorldClient);
    // Opening the client window runs the whole chain synchronously, so the checks below see the
    // state after every dialog has closed.
    registry.open(QStringLiteral("TFClientes"), r);

    EXPECT_EQ(counts, 1);
    EXPECT_EQ(gross, (QStringList{QStringLiteral("60,00"), QStringLiteral("74,50")}));
    // After the cancel nothing reached the shared Arqueos table.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Arqueos")).toInt(), 0);
}

// A board machine's new collection: its counters fetched, the count's hopper checked on them
// ("Desglose de Hopper") and the count stored, all the entry's own; "Grabar" stores them with the
// collection, the check's amounts in its counters row.
TEST(CashCountWindow, ANewCollectionsHopperCheckIsTheEntrysUntilItsSave)
{
    test::TestEnv env;
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                           {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}, {"IMEI", "3566"}},
                               .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}}});
    WindowRegistry registry;
    machines::registerWindows(registry, env.session());
    auto clients = parties::registerWindows(registry, env.session());
    collections::registerWindows(registry, env.session(), clients);
    // Counts rows in the shared database only, never in the entry's own rows.
    const auto sharedRows = [&](const char *table) {
        return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    };
    int checks = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageRecaudaciones);
            c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"))->click();
        } else if (auto *w = qobject_cast<TFNuevaRec *>(&d)) {
            w->BotonSelec->click();
            // The reading source is replaced, so fetch returns a fixed reading. ent[0] = 7 is what
            // later arrives in ContEnt010.
            w->entry().setReadingSource([](const QString &, const QDate &, const QTime &) {
                CoinReading r;
                r.entrada = 1500;
                r.salida = 600;
                r.ent[0] = 7;
                return std::optional(r);
            });
            EXPECT_TRUE(w->entry().fetch());
            w->BotonArqueo->click();
            // Neither the fetched counters nor the count have reached the shared tables yet.
            EXPECT_EQ(sharedRows("ContadoresGPRS") + sharedRows("Arqueos"), 0);
            w->BotonGrabar->click();
            // If the save fails, the last message is printed to explain it.
            EXPECT_FALSE(w->entry().entering()) << env.msg().last().toStdString();
            EXPECT_TRUE(w->close());
        } else if (auto *a = qobject_cast<TFArqueos *>(&d)) {
            a->navigator()->click(DbNavigator::Insert);
            type(a->edit("20Euros"), "80");
            // Triggering the hopper button opens the hopper check modally; its branch below sets
            // Hopper50 to 50, which the count's hopper field then shows.
            a->BotonHopper->trigger();
            EXPECT_EQ(a->edit("Hopper")->text(), QStringLiteral("50,00"));
            a->navigator()->click(DbNavigator::Post);
            EXPECT_TRUE(a->close());
        } else if (auto *h = qobject_cast<machines::TFDesgloseHopper *>(&d)) {
            ++checks;
            EXPECT_EQ(h->check().mode(), machines::HopperCheck::Mode::CashCount);
            h->navigator()->click(DbNavigator::Edit);
            type(h->edit("Hopper50"), "50");
            h->navigator()->click(DbNavigator::Post);
            // Even after the check is posted, its counters stay the entry's own.
            EXPECT_EQ(sharedRows("ContadoresGPRS"), 0);
            EXPECT_TRUE(h->close());
        }
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.mode = 7;
    r.setPreset(preset::Client, test::WorldClient);
    registry.open(QStringLiteral("TFClientes"), r);

    EXPECT_EQ(checks, 1);
    // After "Grabar", the counters row holds the fetched reading, the check's hopper amount sits
    // both in that row and in the count, and the collection's Fijo shows the same 50.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT ContEnt010 FROM ContadoresGPRS WHERE CodLocal = :l"),
                     {{QStringLiteral(":l"), test::WorldClient}})
                  .toInt(),
              7);
    EXPECT_EQ(money(env.db(), QStringLiteral("SELECT Hopper50 FROM ContadoresGPRS")), 50.0);
    EXPECT_EQ(money(env.db(), QStringLiteral("SELECT Hopper FROM Arqueos")), 50.0);
    EXPECT_EQ(money(env.db(), QStringLiteral("SELECT MAX(Fijo) FROM Recauda")), 50.0);
    // Whatever the save wrote must leave no database invariant broken.
    EXPECT_EQ(test::brokenInvariants(env.db()).join(QLatin1Char('\n')).toStdString(), "");
}

// The office reviews the count of a stored collection, opened as the history page opens it:
// a collection of 100 counted 105 with 5 of faults and 40 in the hopper.
struct StoredCount {
    // Seeds a board or hand-read machine (Tipo B, hopper 500, automatic hopper 150), the client's
    // FactuFallos flag, and one collection of 100 on countDate carrying any extra columns. When
    // `later` is set, a second collection of 50 follows. The count row holds 100 + 5 of notes, 40
    // in the hopper and 5 of faults, which is why the window shows 105. Windows are registered
    // only after the seeding.
    StoredCount(const QVariantMap &machine, const QString &factuFallos, const QVariantMap &collection = {},
                bool later = false)
    {
        test::World w{.machine = machine, .client = {{"FactuFallos", factuFallos}}};
        w.machine.insert("Tipo", "B");
        w.machine.insert("Hopper", 500.0);
        w.machine.insert("HopperAut", 150.0);
        w.history.push_back({.fecha = countDate, .eurBruto = 100.0, .more = collection});
        if (later)
            w.history.push_back({.fecha = countDate.addDays(7), .eurBruto = 50.0});
        test::seedWorld(env.db(), w);
        execute(env.db(), "INSERT INTO Arqueos (CodMaquina, Fecha, CodLocal, \"20Euros\", \"5Euros\", Hopper, Fallos, Bote, "
                          "Varios, Ajuste, Picos) VALUES (:m, :f, :l, 100, 5, 40, 5, 0, 0, 0, 0)",
                {{":m", test::WorldMachine}, {":f", countDate}, {":l", test::WorldClient}});
        machines::registerWindows(registry, env.session());
        auto clients = parties::registerWindows(registry, env.session());
        collections::registerWindows(registry, env.session(), clients);
    }
    // The count's branch counts each opening, runs `act`, then closes the window; any other dialog
    // goes to onOther when one is set. Because `opened` accumulates, each fixture must be opened
    // once.
    void open(bool editable, const std::function<void(TFArqueos &)> &act)
    {
        ModalRunnerOverride runner([&](QDialog &d) {
            if (auto *a = qobject_cast<TFArqueos *>(&d)) {
                ++opened;
                act(*a);
                a->close();
            } else if (onOther) {
                onOther(d);
            }
            return int(QDialog::Rejected);
        });
        // Mode 0 with the presets the history page uses, and a callback that keeps what the window
        // hands back in `picked`.
        OpenRequest r{0,
                      presets({{preset::Client, test::WorldClient}, {preset::Machine, test::WorldMachine},
                               {preset::Date, countDate}, {preset::Editable, editable}}),
                      nullptr,
                      [&](const QVariantMap &p) { picked = p; }};
        EXPECT_TRUE(registry.open(QStringLiteral("TFArqueos"), r));
        EXPECT_EQ(opened, 1);
    }

    test::TestEnv env;
    WindowRegistry registry;
    int opened = 0;
    QVariantMap picked;
    std::function<void(QDialog &)> onOther;
};

TEST(StoredCountWindow, OpensViewOnlyWhenTheCollectionMayNotChange)
{
    // changes is whether the navigator is shown, message is the last message the session raised
    // (empty for none), and hopperEditable is whether the hopper field accepts typing.
    struct Case {
        const char *name;
        QVariantMap machine, collection;
        bool later, editable;
        bool changes;
        QString message;
        bool hopperEditable;
    };
    const QVariantMap board{{"IMEI", "3566"}};
    const Case cases[] = {
        {"hand_read_latest", {}, {}, false, true, true, "", true},
        {"hand_read_with_later", {}, {}, true, true, true, "", false},
        {"board", board, {}, false, true, true, "", false},
        {"invoiced", {}, {{"Factura", "F-1*E1"}}, false, true, false, CashCount::Invoiced, false},
        {"device_read_with_later", {}, {{"CtrLec1", 4}}, true, true, false, CashCount::LaterCollections, false},
        {"no_right", {}, {}, false, false, false, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh fixture, so no row or message carries over from one case to the
        // next.
        StoredCount w(c.machine, "S", c.collection, c.later);
        w.open(c.editable, [&](TFArqueos &a) {
            EXPECT_EQ(a.navigator()->isVisibleTo(&a), c.changes);
            EXPECT_EQ(!a.edit("Hopper")->isReadOnly(), c.hopperEditable);
            // Only the board case passes a machine map, so the counters button must show for it
            // alone.
            EXPECT_EQ(a.BotonContadores->isVisibleTo(&a), !c.machine.isEmpty());
        });
        EXPECT_EQ(w.env.msg().last(), c.message);
    }
}

TEST(StoredCountWindow, StoringRewritesTheGrossOnlyWhereFaultsAreNotInvoiced)
{
    struct Case {
        QString factuFallos;
        TotalColour before;
        QVariant eurBruto;   // handed back; null = not rewritten
    };
    // Counted 105 against a gross of 100 with 5 of faults.
    const Case cases[] = {{"S", TotalColour::Red, QVariant()}, {"N", TotalColour::Black, 100.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factuFallos.toStdString());
        StoredCount w({}, c.factuFallos);
        w.open(true, [&](TFArqueos &a) {
            EXPECT_EQ(a.EditTotal->text(), QStringLiteral("105,00 €"));
            EXPECT_EQ(a.totalColour(), c.before);
            a.navigator()->click(DbNavigator::Edit);
            type(a.edit("Hopper"), "0");
            a.navigator()->click(DbNavigator::Post);
        });
        EXPECT_EQ(w.picked.value(pick::AmountsChanged).toBool(), true);
        EXPECT_EQ(w.picked.value(pick::SplitPending).toBool(), true);
        EXPECT_EQ(Money::fromDb(w.picked.value("Picos")).toDouble(), 5.0);
        EXPECT_EQ(w.picked.contains("EurBruto"), !c.eurBruto.isNull());
        EXPECT_EQ(Money::fromDb(w.picked.value("EurBruto")).toDouble(), c.eurBruto.toDouble());
        // The hopper amount changed: the machine has it.
        EXPECT_EQ(money(w.env.db(), QStringLiteral("SELECT HopperAut FROM MAQUINAS")), 0.0);
    }
}

TEST(StoredCountWindow, TheHopperButtonChecksTheHopperIntoTheCount)
{
    StoredCount w({{"IMEI", "3566"}}, "S");
    // Counters of 10 and 20 make the hopper check open with a total of 30. Adding 50 in Hopper50
    // brings the count's hopper to 80, replacing the stored 40.
    execute(w.env.db(), "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, Hopper1, Hopper2) VALUES (:f, :m, :l, 10, 20)",
            {{":f", countDate}, {":m", test::WorldMachine}, {":l", test::WorldClient}});
    int checks = 0;
    w.onOther = [&](QDialog &d) {
        auto *h = qobject_cast<machines::TFDesgloseHopper *>(&d);
        // ASSERT_TRUE inside this callback returns only from the callback, not from the test.
        ASSERT_TRUE(h);
        ++checks;
        EXPECT_EQ(h->check().mode(), machines::HopperCheck::Mode::CashCount);
        EXPECT_EQ(h->EditTotal->text(), QStringLiteral("30,00 €"));
        h->navigator()->click(DbNavigator::Edit);
        type(h->edit("Hopper50"), "50");
        h->navigator()->click(DbNavigator::Post);
        EXPECT_TRUE(h->close());
    };
    w.open(true, [&](TFArqueos &a) {
        EXPECT_TRUE(a.edit("Hopper")->isReadOnly());   // a board machine's hopper comes from its check
        a.BotonHopper->trigger();
        // The check leaves the count in edit mode, so the Post that follows stores its new hopper.
        EXPECT_TRUE(a.arqueos().isEditing());
        EXPECT_EQ(a.edit("Hopper")->text(), QStringLiteral("80,00"));
        a.navigator()->click(DbNavigator::Post);
    });
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(money(w.env.db(), QStringLiteral("SELECT Hopper FROM Arqueos")), 80.0);
    EXPECT_EQ(money(w.env.db(), QStringLiteral("SELECT HopperAut FROM MAQUINAS")), 80.0);
    // Storing the checked hopper also copies it to the machine and marks the machine as reviewed
    // on the count's date.
    EXPECT_EQ(scalar(w.env.db(), QStringLiteral("SELECT FechaRevisado FROM MAQUINAS")).toDate(), countDate);
}

} // namespace

namespace {

TEST(StoredCountWindow, TheAdjustmentsButtonOpensTheMachinesHopperPageOnlyWithSomethingCounted)
{
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted);
        StoredCount w({}, "S");
        // Clearing both note columns leaves the count with nothing counted.
        if (!counted)
            execute(w.env.db(), "UPDATE Arqueos SET \"20Euros\" = NULL, \"5Euros\" = NULL");
        QList<int> modes;
        w.onOther = [&](QDialog &d) {
            if (auto *m = qobject_cast<machines::TFMaquinas *>(&d)) {
                modes << m->mode();
                EXPECT_EQ(m->maquinas().value("Codigo").toString(), test::WorldMachine);
                m->finish();
            }
        };
        w.open(true, [&](TFArqueos &a) {
            // The button stays enabled either way; only the counted case may open the machines
            // window, which is expected in mode 7.
            ASSERT_TRUE(a.BotonAjuste->isEnabled());
            a.BotonAjuste->trigger();
        });
        EXPECT_EQ(modes, counted ? QList<int>{7} : QList<int>{});
    }
}

} // namespace
