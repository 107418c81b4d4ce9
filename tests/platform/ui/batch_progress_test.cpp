#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/utility_runner.h"
#include "platform/ui/window_registry.h"
#include "support/qt_print.h"
#include "support/test_env.h"
#include "support/ui/progress_watch.h"

using namespace ravelmon;
using test::ProgressWatch;

// A task's box is out of sight before every message and window the task brings up, on the real
// window stack: a question in the middle (the box comes back when the task goes on), a window
// it opens, and what ends it said while the task still holds its progress.
TEST(BatchProgress, ItsBoxIsAwayBeforeEveryMessageOrWindowAndBackWhenTheTaskGoesOn)
{
    test::TestEnv env;
    ProgressWatch watch(env);
    QDialog owner;
    bool progressOverWindow = true, backAfterQuestion = false;
    ProgressWatch::inWindow(owner, [&] {
        BatchProgress progress(&owner, QStringLiteral("Exportando datos..."));
        ASSERT_TRUE(progress.step(0, 10));
        ASSERT_NE(progress.box(), nullptr);
        EXPECT_TRUE(progress.box()->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), progress.box());

        env.msg().confirm(QStringLiteral("¿Desea continuar?"));
        EXPECT_TRUE(progress.step(5, 10));
        backAfterQuestion = progress.box()->isVisible();

        QDialog opened(&owner);
        QTimer::singleShot(0, &opened, [&] {
            progressOverWindow = ProgressWatch::progressInSight();
            opened.reject();
        });
        showModal(opened);

        EXPECT_TRUE(progress.step(10, 10));
        env.msg().information(QStringLiteral("Exportación de datos realizada con éxito."));
    });
    EXPECT_EQ(watch.faults, QStringList{});
    EXPECT_EQ(watch.messages, (QStringList{QStringLiteral("¿Desea continuar?"), QStringLiteral("Exportación de datos realizada con éxito.")}));
    EXPECT_TRUE(backAfterQuestion);
    EXPECT_FALSE(progressOverWindow);
    EXPECT_GE(watch.progressShown, 2);
    EXPECT_EQ(ProgressWatch::progressBoxesLeft(), 0);
}

// "Cancelar" stops the task at its next step; the box says so until the task has ended, and
// goes with it. Before its time a quick task shows no box at all.
TEST(BatchProgress, CancelarStopsTheTaskAtItsNextStepAndAQuickTaskShowsNoBox)
{
    QDialog owner;
    owner.show();
    {
        ProgressDelayOverride shownAtOnce(0);
        BatchProgress progress(&owner, QStringLiteral("Importando datos..."));
        ASSERT_TRUE(progress.step(0, 3));
        QTest::mouseClick(progress.box()->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(progress.step(1, 3));
        EXPECT_TRUE(progress.cancelled());
        EXPECT_EQ(progress.box()->label()->text(), QStringLiteral("Cancelando..."));
        EXPECT_FALSE(progress.box()->cancelButton()->isEnabled());
        EXPECT_FALSE(progress.step(2, 3));
    }
    EXPECT_EQ(ProgressWatch::progressBoxesLeft(), 0);

    BatchProgress quick(&owner, QStringLiteral("Importando datos..."));
    EXPECT_TRUE(quick.step(0, 3));
    EXPECT_TRUE(quick.step(3, 3));
    EXPECT_EQ(quick.box(), nullptr);
}

// A batch's progress as a function (the mail of invoices): one that fails in the middle says so
// with its box out of sight; the box goes at the end, and the next batch starts afresh.
TEST(BatchProgress, ABatchThatFailsInTheMiddleSaysSoOverItsBoxAndTheNextStartsAfresh)
{
    test::TestEnv env;
    ProgressWatch watch(env);
    QDialog owner;
    bool again = false;
    ProgressWatch::inWindow(owner, [&] {
        const auto progress = batchProgress(&owner, QStringLiteral("Enviando facturas"));
        ASSERT_TRUE(progress(0, 3));
        ASSERT_TRUE(progress(1, 3));
        env.msg().warning(QStringLiteral("No se ha podido enviar la factura"));
        progress(3, 3);
        EXPECT_EQ(ProgressWatch::progressBoxesLeft(), 0);
        again = progress(0, 2) && progress(1, 2);
        progress(2, 2);
    });
    EXPECT_EQ(watch.faults, QStringList{});
    EXPECT_EQ(watch.messages, QStringList{QStringLiteral("No se ha podido enviar la factura")});
    EXPECT_TRUE(again);
    EXPECT_EQ(watch.progressShown, 2);
    EXPECT_EQ(ProgressWatch::progressBoxesLeft(), 0);
}

// A utility's every ending: its counts, a cancel, a refusal in the middle, its result listing.
TEST(BatchProgress, AUtilitysProgressIsGoneBeforeWhatEndsIt)
{
    struct Case {
        const char *name;
        std::function<UtilityResult(const Progress &)> work;
        QString said;   // empty: the result window
    } cases[] = {
        {"counts",
         [](const Progress &p) {
             for (int i = 0; i < 4; ++i)
                 step(p, i, 4);
             return UtilityResult{{}, {}, {}, QStringLiteral("4 saldos revisados")};
         },
         QStringLiteral("4 saldos revisados")},
        {"cancelled",
         [](const Progress &p) -> UtilityResult {
             step(p, 0, 4);
             throw Cancelled();
         },
         QStringLiteral("Proceso cancelado: no se ha modificado nada.")},
        {"refused",
         [](const Progress &p) -> UtilityResult {
             step(p, 0, 4);
             throw UserError(QStringLiteral("No se puede leer la tabla"));
         },
         QStringLiteral("No se puede leer la tabla")},
        {"listing",
         [](const Progress &p) {
             step(p, 0, 1);
             return UtilityResult{QStringLiteral("Saldos"), {QStringLiteral("Cliente")}, {{QStringLiteral("00001")}}, {}};
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        ProgressWatch watch(env);
        QDialog owner;
        bool resultUnderProgress = true;
        ProgressWatch::inWindow(owner, [&] {
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto *r = qobject_cast<TFResultadoUtilidad *>(QApplication::activeModalWidget())) {
                    resultUnderProgress = ProgressWatch::progressInSight();
                    r->accept();
                }
            });
            poll.start(5);
            runUtility(env.msg(), &owner, QStringLiteral("Recalculando saldos..."), c.work);
        });
        EXPECT_EQ(watch.faults, QStringList{});
        EXPECT_EQ(watch.progressShown, 1);
        if (c.said.isEmpty())
            EXPECT_FALSE(resultUnderProgress);
        else
            EXPECT_EQ(watch.messages, QStringList{c.said});
        EXPECT_EQ(ProgressWatch::progressBoxesLeft(), 0);
    }
}
