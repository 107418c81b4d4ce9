/*
 * Checks the machine window's mass updates through MachinesHub: rewriting the company or model of
 * collections, clearing pending taxes, clearing replacement links, and clearing collection
 * differences. MassWorld builds a fresh database, logs a user in at a chosen level, and opens the
 * hub on machine 0001's history page, so every update starts from the same rows. Each test queues
 * the user's answer before the call. It then checks the returned row count, a SQL probe of the
 * stored rows, and the messages shown, in order.
 */
#include <gtest/gtest.h>

#include "machines/machine_mass_update.h"
#include "machines/machines_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/rights.h"
#include "support/qt_print.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

namespace {

// Two machines with collections, one without; the window's hub on the first.
struct MassWorld {
    test::TestEnv env;
    std::unique_ptr<MachinesHub> hub;

    // nivel is the logged-in user's level. modify201, when given, is passed to setRight for right
    // 201.
    explicit MassWorld(int nivel, std::optional<int> modify201 = {})
    {
        env.addUser(QStringLiteral("ANA"), nivel);
        env.login(QStringLiteral("ANA"));
        if (modify201)
            env.setRight(201, 0, *modify201);
        // 0001 is at company NUEVA and model M2, while both its collections start at VIEJA and M1,
        // so the company and model updates have two rows to rewrite. 0003 has no collections.
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, TasaPdte, Sustituye, "
                                         "Sustituida) VALUES ('0001', 'B', '00001', 'M2', 'NUEVA', 10, '0009', ''), "
                                         "('0002', 'B', '00002', 'M7', 'OTRA', 5, '', '0008'), "
                                         "('0003', 'B', '99999', 'M7', 'OTRA', 0, '', '')"));
        // Each row supplies only the date, client and machine. The company VIEJA, model M1 and
        // difference 3 are shared by all three.
        const char *rows[] = {"'2026-01-05', '00001', '0001'", "'2026-02-05', '00001', '0001'", "'2026-01-05', '00002', '0002'"};
        for (const char *r : rows)
            execute(env.db(), QStringLiteral("INSERT INTO Recauda (Fecha, CodLocal, Maquina, Empresa, Modelo, Diferencia) "
                                             "VALUES (%1, 'VIEJA', 'M1', 3)").arg(QString::fromLatin1(r)));
        hub = std::make_unique<MachinesHub>(env.session());
        hub->begin(0);
        hub->applyStorageFilter(true, false);
        hub->readRights();
        // Collection updates act on the machine shown here. The tax and replacement clears rewrite
        // every machine, three rows each in the cases below.
        hub->showMachine(QStringLiteral("0001"));
        hub->showPage(PageHistorico);
    }
    int count(const char *where) const
    {
        // db() is not const, hence the cast in this const helper. The query's first column is read
        // as an int.
        return scalar(const_cast<test::TestEnv &>(env).db(), QString::fromUtf8(where)).toInt();
    }
};

// The first four values are cast to MassUpdate by position, so their order must match it.
// Differences calls clearDifferences instead.
enum class Button { Company, Model, Taxes, Replaces, Differences };

} // namespace

TEST(MachineMassUpdates, EachButtonByLevelAndAnswer)
{
    const QString refused = QString::fromUtf8(Rights::NotAuthorised);
    struct Case {
        Button button;
        int nivel;
        MsgResult answer;
        int rows;              // returned: -1 when nothing was done
        const char *probe;     // a count that tells whether the change was made
        int probeAfter;
        bool finalMessage;
    };
    // Probes count the rows as the change leaves them: the other machine's collection keeps its values.
    const char *company = "SELECT COUNT(*) FROM Recauda WHERE Empresa = 'NUEVA'";
    const char *model = "SELECT COUNT(*) FROM Recauda WHERE Modelo = 'M2'";
    const char *taxes = "SELECT COUNT(*) FROM MAQUINAS WHERE TasaPdte = 0";
    const char *replaces = "SELECT COUNT(*) FROM MAQUINAS WHERE Sustituye = '' AND Sustituida = ''";
    const char *differences = "SELECT COUNT(*) FROM Recauda WHERE Diferencia = 0";
    // Level 3 is the lowest level that passes the four mass updates. Lower levels are refused
    // before any question and leave the probe at its starting count, for example 1 for taxes,
    // since 0003 already has none.
    const Case cases[] = {
        {Button::Company, 3, MsgResult::Yes, 2, company, 2, true},
        {Button::Company, 2, MsgResult::Yes, -1, company, 0, false},
        {Button::Company, 5, MsgResult::No, -1, company, 0, false},
        {Button::Model, 3, MsgResult::Yes, 2, model, 2, true},
        {Button::Model, 2, MsgResult::Yes, -1, model, 0, false},
        {Button::Model, 3, MsgResult::No, -1, model, 0, false},
        {Button::Taxes, 3, MsgResult::Yes, 3, taxes, 3, true},
        {Button::Taxes, 2, MsgResult::Yes, -1, taxes, 1, false},
        {Button::Taxes, 4, MsgResult::No, -1, taxes, 1, false},
        {Button::Replaces, 3, MsgResult::Yes, 3, replaces, 3, true},
        {Button::Replaces, 1, MsgResult::Yes, -1, replaces, 1, false},
        {Button::Replaces, 3, MsgResult::No, -1, replaces, 1, false},
        // No level needed, no final message.
        {Button::Differences, 1, MsgResult::Yes, 2, differences, 2, false},
        {Button::Differences, 1, MsgResult::No, -1, differences, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("button %1, level %2, answer %3").arg(int(c.button)).arg(c.nivel).arg(int(c.answer)).toStdString());
        // A new world per case, so no change or queued answer carries over into the next case.
        MassWorld w(c.nivel);
        w.env.msg().answer(c.answer);
        const int n = c.button == Button::Differences ? w.hub->clearDifferences()
                                                      : w.hub->massUpdate(MassUpdate(int(c.button)));
        EXPECT_EQ(n, c.rows);
        EXPECT_EQ(w.count(c.probe), c.probeAfter);

        QStringList expected;
        // Worked example: a level-2 company case shows only the refusal. A level-3 case shows the
        // question and, if the answer is yes, the done text.
        if (c.nivel < 3 && c.button != Button::Differences)
            expected << refused;
        else
            expected << (c.button == Button::Differences ? QString::fromUtf8(ClearDifferencesQuestion)
                                                         : massUpdateQuestion(MassUpdate(int(c.button))));
        if (c.finalMessage)
            expected << massUpdateDone(MassUpdate(int(c.button)));
        EXPECT_EQ(w.env.msg().texts(), expected);
        // Both the refusal and the done text are information boxes, and each is the last message
        // shown.
        if (c.finalMessage || expected.first() == refused) {
            EXPECT_EQ(w.env.msg().shown().back().kind, MsgKind::Information);
        }
    }
}

// After each update, the hub's datasets show the new values without being reopened here: two
// collections at NUEVA, a zero tax and a zero difference.
TEST(MachineMassUpdates, TheHistoryAndTheRecordShowTheRewrittenValues)
{
    MassWorld w(3);
    w.hub->massUpdate(MassUpdate::CompanyOfCollections);
    EXPECT_EQ(w.hub->TRecauda().recordCount(), 2);
    EXPECT_EQ(w.hub->TRecauda().field(QStringLiteral("Empresa")).asString(), QStringLiteral("NUEVA"));
    w.hub->massUpdate(MassUpdate::ClearPendingTaxes);
    EXPECT_EQ(w.hub->TMaquinas().field(QStringLiteral("TasaPdte")).asMoney(), Money());
    w.hub->clearDifferences();
    EXPECT_EQ(w.hub->TRecauda().field(QStringLiteral("Diferencia")).asMoney(), Money());
}

// 0003 has no collections, so nothing changes and 0 comes back. The done message still appears,
// and all three collections keep VIEJA and M1.
TEST(MachineMassUpdates, AMachineWithoutCollectionsStillEndsWithTheSuccessMessage)
{
    for (MassUpdate what : {MassUpdate::CompanyOfCollections, MassUpdate::ModelOfCollections}) {
        MassWorld w(3);
        ASSERT_TRUE(w.hub->showMachine(QStringLiteral("0003")));
        EXPECT_EQ(w.hub->massUpdate(what), 0);
        EXPECT_EQ(w.env.msg().last(), massUpdateDone(what));
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM Recauda WHERE Empresa = 'VIEJA' AND Modelo = 'M1'"), 3);
    }
}

TEST(MachineMassUpdates, BrowseOnlyUsersCannotClearTheDifferences)
{
    // Browse-only access stops the clear silently: it returns -1, shows no message and leaves the
    // differences unchanged, unlike the level refusal of the other buttons.
    MassWorld w(1, 2);   // the machine window asks level 2 to modify
    EXPECT_TRUE(w.hub->browseOnly());
    EXPECT_EQ(w.hub->clearDifferences(), -1);
    EXPECT_EQ(w.env.msg().texts(), QStringList());
    EXPECT_EQ(w.count("SELECT COUNT(*) FROM Recauda WHERE Diferencia = 0"), 0);
}
