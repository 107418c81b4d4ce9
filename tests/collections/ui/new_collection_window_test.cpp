#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "collections/collection_world.h"
#include "collections/ui/entry_typing.h"
#include "collections/new_collection.h"
#include "collections/ui/collection_pages.h"
#include "collections/ui/new_collection_window.h"
#include "parties/clients_hub.h"
#include "parties/ui/clients_resident.h"
#include "parties/ui/clients_window.h"
#include "parties/ui/parties_windows.h"
#include "platform/database.h"
#include "platform/open_request.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::collections;

namespace {

// A user at the clients window's collections page collects the client's machine: picks it,
// types the readings, saves; then tries to close during a second entry, cancels it, closes.
TEST(NewCollectionWindow, CollectedFromTheClientsWindowsCollectionsPage)
{
    test::TestEnv env;
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                           {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}},
                               .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}}});
    execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Local, Tipo, Activo, FechaInsta) VALUES ('M002', '00001', 'B', 'SI', '2026-01-01')"));
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env.session());
    collections::registerWindows(registry, env.session(), clients);
    ASSERT_TRUE(registry.has(QStringLiteral("TFNuevaRec")));

    int entries = 0;
    QStringList states;
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageRecaudaciones);
            auto *nueva = c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"));
            EXPECT_TRUE(nueva && nueva->isEnabled());
            auto *fecha = c->findChild<QDateEdit *>(QStringLiteral("TFecha"));
            EXPECT_EQ(fecha->date(), QDate(2026, 12, 13));
            // The day typed over where the user clicks.
            QLineEdit *fechaText = fecha->findChild<QLineEdit *>();
            QTest::mouseClick(fechaText, Qt::LeftButton, {}, QPoint(4, fechaText->height() / 2));
            QTest::keyClicks(fecha, QStringLiteral("10"));
            EXPECT_EQ(fecha->date(), QDate(2026, 12, 10));
            c->findChild<QLineEdit *>(QStringLiteral("EditHora"))->setText(QStringLiteral("08:45:00"));
            nueva->click();
            return int(QDialog::Rejected);
        }
        auto *w = qobject_cast<TFNuevaRec *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        ++entries;
        EXPECT_FALSE(w->BotonGrabar->isEnabled());
        EXPECT_FALSE(w->BotonArqueo->isEnabled());   // only while a collection is being entered
        w->BotonSelec->click();
        EXPECT_TRUE(w->BotonGrabar->isEnabled());
        EXPECT_FALSE(w->BotonSelec->isEnabled());
        EXPECT_EQ(w->EditHora->text().left(5), QStringLiteral("08:45"));
        test::enterReading(w->EditEntrada, QStringLiteral("1500"));
        test::enterReading(w->EditSalida, QStringLiteral("600"));
        EXPECT_EQ(w->EditBruto->text(), QStringLiteral("60,00"));
        emit w->EditBruto->editingFinished();
        w->BotonGrabar->click();
        EXPECT_TRUE(w->BotonSelec->isEnabled());

        // A second entry of the same machine and date is refused; a close during an entry too.
        w->BotonSelec->click();
        EXPECT_FALSE(w->BotonGrabar->isEnabled());
        EXPECT_TRUE(clients->hub().TMaquinas().locate(QStringLiteral("Codigo"), QStringLiteral("M002")));
        w->BotonSelec->click();
        EXPECT_TRUE(w->BotonGrabar->isEnabled());
        EXPECT_FALSE(w->close());
        w->BotonCancelar->click();
        states << env.msg().texts();
        EXPECT_TRUE(w->close());
        return int(QDialog::Accepted);
    });
    OpenRequest r;
    r.mode = 7;
    r.setPreset(preset::Client, test::WorldClient);
    registry.open(QStringLiteral("TFClientes"), r);

    EXPECT_EQ(entries, 1);
    EXPECT_EQ(states, (QStringList{NewCollectionEntry::Existing, NewCollectionEntry::Unfinished}));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT EurBruto FROM Recauda WHERE Fecha = :f"), {{":f", QDate(2026, 12, 10)}}).toDouble(),
              60.0);
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Hora FROM Recauda WHERE Fecha = :f"), {{":f", QDate(2026, 12, 10)}}).toString(),
              QStringLiteral("08:45:00"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS")).toDouble(), 1500.0);
}

// "Nueva Recaudación" opened from the clients window's collections page on the world's machine,
// whose readings stand at `entrada` and `salida`, shown and active, for `use`; false when it
// never opened.
bool atNewCollection(test::TestEnv &env, double entrada, double salida, const std::function<void(TFNuevaRec &)> &use)
{
    test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", entrada}, {"Salida1", salida}, {"Paso", 0.2},
                                           {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}}});
    WindowRegistry registry;
    auto clients = parties::registerWindows(registry, env.session());
    collections::registerWindows(registry, env.session(), clients);
    bool opened = false;
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *c = qobject_cast<parties::TFClientes *>(&d)) {
            c->pages()->setCurrentIndex(parties::PageRecaudaciones);
            c->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"))->click();
            return int(QDialog::Rejected);
        }
        auto *w = qobject_cast<TFNuevaRec *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        opened = true;
        use(*w);
        w->close();
        return int(QDialog::Rejected);
    });
    OpenRequest r;
    r.mode = 7;
    r.setPreset(preset::Client, test::WorldClient);
    registry.open(QStringLiteral("TFClientes"), r);
    return opened;
}

// The readings typed after "Seleccionar" land in the box the user moved to, whether by a click
// or by one Tab; leaving "Entrada" must not pull the cursor back into it.
TEST(NewCollectionWindow, ReadingsGoIntoTheBoxTheUserMovesTo)
{
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "click" : "Tab");
        test::TestEnv env;
        EXPECT_TRUE(atNewCollection(env, 1000.0, 400.0, [&](TFNuevaRec &w) {
            QTest::mouseClick(w.BotonSelec, Qt::LeftButton);
            EXPECT_TRUE(w.EditEntrada->hasFocus());
            QTest::keyClicks(w.EditEntrada, QStringLiteral("1350"));
            if (byClick)
                QTest::mouseClick(w.EditSalida, Qt::LeftButton);
            else
                QTest::keyClick(w.EditEntrada, Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_TRUE(w.EditSalida->hasFocus());
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("670"));
            EXPECT_EQ(w.EditEntrada->text(), QStringLiteral("1350"));
            EXPECT_EQ(w.EditSalida->text(), QStringLiteral("670"));
            w.BotonCancelar->click();
        }));
    }
}

// Readings typed key by key with the thousands' dot are the thousands they show: 13.345 after
// 12345 is a thousand more, stored so in the collection and on the machine.
TEST(NewCollectionWindow, ReadingsTypedWithTheThousandsDotAreStoredAsTheyShow)
{
    test::TestEnv env;
    EXPECT_TRUE(atNewCollection(env, 12345.0, 400.0, [&](TFNuevaRec &w) {
        QTest::mouseClick(w.BotonSelec, Qt::LeftButton);
        QApplication::processEvents();
        QTest::keyClicks(w.EditEntrada, QStringLiteral("13.345"));
        EXPECT_EQ(w.EditEntrada->text(), QStringLiteral("13.345"));
        QTest::keyClick(w.EditEntrada, Qt::Key_Tab);
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.400"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(w.EditEntrada->text(), QStringLiteral("13345"));
        EXPECT_EQ(w.EditSalida->text(), QStringLiteral("1400"));
        w.BotonGrabar->click();
    }));
    EXPECT_EQ(env.msg().texts(), QStringList{});
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Entrada || '/' || Salida FROM Recauda")).toString(), QStringLiteral("13345.0/1400.0"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS")).toDouble(), 13345.0);
}

// Another workstation corrects the machine's last readings (1000 → 1100) while a collection is
// typed: "Grabar" stores nothing, names the figures that changed by their captions and shows
// them; pressed again, it stores what is shown.
TEST(NewCollectionWindow, FiguresChangedSinceThePickAreShownBeforeTheyAreStored)
{
    test::TestEnv env;
    EXPECT_TRUE(atNewCollection(env, 1000.0, 400.0, [&](TFNuevaRec &w) {
        w.BotonSelec->click();
        test::enterReading(w.EditEntrada, QStringLiteral("1500"));
        test::enterReading(w.EditSalida, QStringLiteral("600"));
        ASSERT_EQ(w.EditBruto->text(), QStringLiteral("60,00"));
        execute(env.db(), QStringLiteral("UPDATE MAQUINAS SET Entrada1 = 1100"));
        w.BotonGrabar->click();
        ASSERT_EQ(env.msg().texts().size(), 1);
        EXPECT_TRUE(env.msg().last().contains(QStringLiteral("\nImporte Bruto: se mostraba 60,00, ahora 40,00\n")))
            << env.msg().last().toStdString();
        EXPECT_EQ(w.EditBruto->text(), QStringLiteral("40,00"));
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt(), 0);
        w.BotonGrabar->click();
        EXPECT_EQ(env.msg().texts().size(), 1);
    }));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT EurBruto FROM Recauda")).toDouble(), 40.0);
}

// A reading showing what it refuses is said at "Grabar", once, and kept: no collection is stored
// with what the entry held before the typing.
TEST(NewCollectionWindow, AReadingShowingWhatItRefusesIsSaidNotSaved)
{
    const struct {
        const char *typed;
        bool undoneAndRedone;   // its dot then no longer the one its keys typed
        const char *shown;
        const char *said;
    } cases[] = {
        {"13.3.4", false, "13,3.4", "'13,3.4' lleva un punto tras la coma de los decimales"},
        {"13.345", true, "13.345", "'13.345' puede ser 13345 o 13,345: escriba la coma antes de los decimales."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        test::TestEnv env;
        EXPECT_TRUE(atNewCollection(env, 12345.0, 400.0, [&](TFNuevaRec &w) {
            QTest::mouseClick(w.BotonSelec, Qt::LeftButton);
            QApplication::processEvents();
            QTest::keyClicks(w.EditEntrada, QString::fromLatin1(c.typed));
            if (c.undoneAndRedone) {
                QTest::keyClick(w.EditEntrada, Qt::Key_Z, Qt::ControlModifier);
                QTest::keyClick(w.EditEntrada, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            }
            ASSERT_EQ(w.EditEntrada->text(), QString::fromLatin1(c.shown));
            QTest::mouseClick(w.BotonGrabar, Qt::LeftButton);
            QApplication::processEvents();
            ASSERT_EQ(env.msg().texts().size(), 1) << env.msg().texts().join('\n').toStdString();
            EXPECT_TRUE(env.msg().texts().constFirst().contains(QString::fromLatin1(c.said))) << env.msg().texts().constFirst().toStdString();
            EXPECT_EQ(w.EditEntrada->text(), QString::fromLatin1(c.shown));
            EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt(), 0);
            // Put back, the entry is left as any other.
            w.EditEntrada->setFocus();
            QTest::keyClick(w.EditEntrada, Qt::Key_Escape);
            w.BotonCancelar->click();
        }));
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda")).toInt(), 0);
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Entrada1 FROM MAQUINAS")).toDouble(), 12345.0);
    }
}

// An hour typed on the collections page as people type it is the collection's, completed; one
// that is not an hour is refused there with a message, stays as typed, and no entry starts.
TEST(NewCollectionWindow, TheHourTypedOnTheCollectionsPageIsCompletedOrRefused)
{
    const struct {
        const char *typed;
        const char *hora;   // the new collection's; empty: no entry started
        const char *said;
    } cases[] = {
        {"1000", "10:00:00", ""},
        {"0745", "07:45:00", ""},
        {"", "12:34:56", ""},   // none typed: the time of the pick
        {"2500", "", "'25:00' no es una hora válida"},
        {"103", "", "'10:3' no es una hora válida"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        test::TestEnv env;
        env.clock().set(QDateTime(QDate(2026, 12, 13), QTime(12, 34, 56)));
        test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Entrada1", 1000.0}, {"Salida1", 400.0}, {"Paso", 0.2},
                                               {"LibN3", 0.2}, {"Margen", 50}, {"FechaInsta", QDate(2026, 1, 1)}}});
        WindowRegistry registry;
        auto clients = parties::registerWindows(registry, env.session());
        collections::registerWindows(registry, env.session(), clients);
        QString hora;
        ModalRunnerOverride runner([&](QDialog &d) {
            if (auto *page = qobject_cast<parties::TFClientes *>(&d)) {
                page->pages()->setCurrentIndex(parties::PageRecaudaciones);
                auto *box = page->findChild<QLineEdit *>(QStringLiteral("EditHora"));
                QTest::keyClick(box, Qt::Key_Home);
                QTest::keyClicks(box, QString::fromLatin1(c.typed));
                const QString typed = box->text();
                page->findChild<QPushButton *>(QStringLiteral("BNuevaRecaudacion"))->click();
                if (*c.said) {
                    EXPECT_EQ(box->text(), typed);
                }
                return int(QDialog::Rejected);
            }
            auto *w = qobject_cast<TFNuevaRec *>(&d);
            if (!w)
                return int(QDialog::Rejected);
            w->BotonSelec->click();
            hora = w->EditHora->text();
            w->BotonCancelar->click();
            return int(QDialog::Rejected);
        });
        OpenRequest r;
        r.mode = 7;
        r.setPreset(preset::Client, test::WorldClient);
        registry.open(QStringLiteral("TFClientes"), r);
        EXPECT_EQ(hora, QString::fromLatin1(c.hora));
        EXPECT_EQ(env.msg().texts(), *c.said ? QStringList{QString::fromUtf8(c.said)} : QStringList{});
    }
}

} // namespace
