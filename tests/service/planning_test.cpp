/*
 * Tests the planning service. It checks how event kinds map to groups and groups to mark colours,
 * the yearly marks for the general, client and operator subjects, quick client-day marks, the
 * DayEvents day editors with their insert defaults and delete question, and the TFLisPlaning
 * listing. The PlanningWorld fixture fixes the clock, logs in ANA and seeds three clients. Its
 * event() helper writes rows straight into Even at 10:00, so service defaults do not touch them.
 */
#include <gtest/gtest.h>

#include "platform/database.h"
#include "platform/dataset.h"
#include "service/planning.h"
#include "service/planning_listing.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::service;

inline namespace planning_test {

struct PlanningWorld : ::testing::Test {
    // The fixed clock is the source of the 11:30:05 that new events take as Hora.
    test::TestEnv env{QDateTime(QDate(2024, 2, 10), QTime(11, 30, 5))};

    void SetUp() override
    {
        env.addUser("ANA", 5);
        // The logged-in user's name is what fills Operador on new events.
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS'), "
                                         "('00003', 'BAR TRES')"));
    }
    void event(QDate fecha, int grupo, const char *local = "", const char *operario = "", const char *breve = "")
    {
        execute(env.db(), QStringLiteral("INSERT INTO Even (Fecha, Hora, Grupo, Local, Operario, Breve) VALUES (:f, '10:00:00', :g, :l, :o, :b)"),
                {{":f", fecha}, {":g", grupo}, {":l", QString::fromLatin1(local)}, {":o", QString::fromLatin1(operario)},
                 {":b", QString::fromLatin1(breve)}});
    }
};

// Collects one named column of every row as strings, in the dataset's current order.
QStringList column(Dataset &d, const char *name)
{
    QStringList out;
    for (int i = 0; i < d.recordCount(); ++i)
        out << d.rowValues(i).value(d.def().columnIndex(QString::fromLatin1(name))).toString();
    return out;
}

} // namespace

TEST(Planning, KindsGiveTheirGroupAndGroupsTheirColourByPlanning)
{
    const std::pair<const char *, int> kinds[] = {{"AGENDA", 0}, {"VENCIMIENTO", 1}, {"SMS", 2},
                                                  {"DESCANSO", 3}, {"RECAUDACION", 4}};
    for (const auto &[tipo, grupo] : kinds)
        EXPECT_EQ(eventGroup(QString::fromLatin1(tipo)), grupo) << tipo;
    // The general planning colours only groups 0 to 2, while the client planning also colours 3
    // and 4. For example, group 7 has no kind above and is still Special for a client.
    struct Case { int grupo; MarkColour general, client; } colours[] = {
        {0, MarkColour::Desktop, MarkColour::Desktop}, {1, MarkColour::Teal, MarkColour::Teal},
        {2, MarkColour::Fuchsia, MarkColour::Fuchsia}, {3, MarkColour::None, MarkColour::Red},
        {4, MarkColour::None, MarkColour::Purple},     {7, MarkColour::None, MarkColour::Special},
    };
    for (const Case &c : colours) {
        EXPECT_EQ(groupColour(c.grupo, PlanningSubject::General), c.general) << c.grupo;
        EXPECT_EQ(groupColour(c.grupo, PlanningSubject::Client), c.client) << c.grupo;
    }
}

TEST_F(PlanningWorld, MarksAreTheSubjectsDaysByMonthLeapDayIncluded)
{
    // The months are indexed from 0, so this leap-day event should appear as general[1] with day
    // 29.
    event(QDate(2024, 2, 29), 1);
    event(QDate(2024, 3, 5), 4, "00001");
    event(QDate(2024, 3, 5), 0, "00001");
    event(QDate(2025, 1, 2), 2);
    event(QDate(2024, 6, 1), 3, "", "PEPE");

    const YearMarks general = planningMarks(env.session(), PlanningSubject::General, {}, 2024);
    ASSERT_EQ(general[1].size(), 1u);
    EXPECT_EQ(general[1][0].day, 29);
    // The collection day is no mark of the general planning.
    ASSERT_EQ(general[2].size(), 1u);
    // The group-0 event on 5 March is the only March mark here.
    EXPECT_EQ(general[2][0].grupo, 0);

    const YearMarks client = planningMarks(env.session(), PlanningSubject::Client, QStringLiteral("00001"), 2024);
    EXPECT_EQ(client[2].size(), 2u);
    // Groups 0 and 4 share 5 March, and the shown group for that day is 4.
    EXPECT_EQ(shownGroup(client[2], 5), 4);
    // The February event has an empty Local, so client 00001 gets no mark for it.
    EXPECT_EQ(client[1].size(), 0u);

    const YearMarks operario = planningMarks(env.session(), PlanningSubject::Operator, QStringLiteral("PEPE"), 2024);
    // The operator planning matches on Operario, so PEPE sees his group-3 event on 1 June.
    EXPECT_EQ(shownGroup(operario[5], 1), 3);
    // The 2025 event only shows up when year 2025 is asked for.
    EXPECT_EQ(planningMarks(env.session(), PlanningSubject::General, {}, 2025)[0].size(), 1u);
}

TEST_F(PlanningWorld, AQuickMarkIsOneSilentEventAtEightInTheEvening)
{
    // false gives a DESCANSO event in group 3, and true gives a RECAUDACION event in group 4. Both
    // are at 20:00 with Aviso, Alarma, SMSAuto and Terminado at 0, and Breve is the kind followed
    // by the client's Local name.
    markClientDay(env.session(), QStringLiteral("00001"), QDate(2024, 2, 12), false);
    markClientDay(env.session(), QStringLiteral("00001"), QDate(2024, 2, 13), true);
    SqlQuery q(env.db(), QStringLiteral("SELECT Fecha, Hora, Tipo, Breve, Grupo, Aviso, Alarma, SMSAuto, Terminado, Operador, Local "
                                        "FROM Even ORDER BY Fecha"));
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList r;
        // Eleven is the number of columns in the SELECT above.
        for (int i = 0; i < 11; ++i)
            r << q.value(i).toString();
        rows << r.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"2024-02-12|20:00:00|DESCANSO|DESCANSO BAR UNO|3|0|0|0|0|ANA|00001",
                                 "2024-02-13|20:00:00|RECAUDACION|RECAUDACION BAR UNO|4|0|0|0|0|ANA|00001"}));
}

TEST_F(PlanningWorld, DayEditorsShowTheirDayAndSubjectAndGiveNewEventsTheirDefaults)
{
    const QDate day(2024, 2, 12);
    for (const char *c : {"00001", "00002", "00003"})
        event(day, 0, c, "", c);
    event(day.addDays(1), 0, "00001");

    DayEvents general(env.session(), PlanningSubject::General, {});
    general.setDay(day);
    // The general editor lists all of the day's events, whatever their client.
    EXPECT_EQ(column(general.TFiltroDia(), "Local"), (QStringList{"00001", "00002", "00003"}));

    struct Case {
        PlanningSubject subject;
        const char *code;
        const char *tipo;          // the kind of a new event
        const char *local, *operario;
        QStringList listed;        // the day's events it shows (by Local)
    } cases[] = {
        {PlanningSubject::Client, "00002", "AGENDA", "00002", "", {"00002"}},
        {PlanningSubject::Operator, "PEPE", "AGENDA", "", "PEPE", {}},
    };
    for (const Case &c : cases) {
        DayEvents e(env.session(), c.subject, QString::fromLatin1(c.code));
        e.setDay(day);
        EXPECT_EQ(column(e.TFiltroDia(), "Local"), c.listed) << c.code;
        Dataset &d = e.TFiltroDia();
        // A new event takes the chosen day and the clock's time, the logged user as Operador,
        // Aviso on and Alarma off. A client editor also fills Local, and an operator editor fills
        // Operario.
        d.append();
        EXPECT_EQ(d.field(QStringLiteral("Fecha")).asDate(), day);
        EXPECT_EQ(d.field(QStringLiteral("Hora")).asTime(), QTime(11, 30, 5));
        EXPECT_EQ(d.field(QStringLiteral("Tipo")).asString(), QString::fromLatin1(c.tipo));
        EXPECT_EQ(d.field(QStringLiteral("Local")).asString(), QString::fromLatin1(c.local));
        EXPECT_EQ(d.field(QStringLiteral("Operario")).asString(), QString::fromLatin1(c.operario));
        EXPECT_EQ(d.field(QStringLiteral("Operador")).asString(), QStringLiteral("ANA"));
        EXPECT_TRUE(d.field(QStringLiteral("Aviso")).asBool());
        EXPECT_FALSE(d.field(QStringLiteral("Alarma")).asBool());
        d.post();
    }
    // Setting the day again reloads the list, so it includes the two events posted in the loop.
    general.setDay(day);
    general.TFiltroDia().append();
    // The general editor defaults to RECORDATORIO, and changing Tipo recomputes Grupo at once.
    EXPECT_EQ(general.TFiltroDia().field(QStringLiteral("Tipo")).asString(), QStringLiteral("RECORDATORIO"));
    general.TFiltroDia().setValue(QStringLiteral("Tipo"), QStringLiteral("VENCIMIENTO"));
    EXPECT_EQ(general.TFiltroDia().field(QStringLiteral("Grupo")).asInt(), 1);
    general.TFiltroDia().cancel();

    // Deleting asks; anything but Yes deletes nothing.
    env.msg().answer(MsgResult::No);
    EXPECT_ANY_THROW(general.TFiltroDia().remove());
    // Five rows remain: the three seeded events plus the two posted in the loop.
    EXPECT_EQ(general.TFiltroDia().recordCount(), 5);
}

TEST_F(PlanningWorld, ChoosingAKindOfAClientEventSetsItsTextsOnlyWhileInserting)
{
    DayEvents e(env.session(), PlanningSubject::Client, QStringLiteral("00001"));
    e.setDay(QDate(2024, 2, 12));
    Dataset &d = e.TFiltroDia();
    // While inserting, DESCANSO and RECAUDACION set Breve to the kind plus the client's name with
    // Aviso off. SMS sets Breve to just the name with Aviso on.
    struct Case { const char *tipo; int grupo; bool aviso; const char *breve; } cases[] = {
        {"DESCANSO", 3, false, "DESCANSO BAR UNO"},
        {"RECAUDACION", 4, false, "RECAUDACION BAR UNO"},
        {"SMS", 2, true, "BAR UNO"},
    };
    // One insert has its Tipo changed three times, and each change overwrites the previous texts.
    d.append();
    for (const Case &c : cases) {
        d.setValue(QStringLiteral("Tipo"), QString::fromLatin1(c.tipo));
        EXPECT_EQ(d.field(QStringLiteral("Grupo")).asInt(), c.grupo) << c.tipo;
        EXPECT_EQ(d.field(QStringLiteral("Aviso")).asBool(), c.aviso) << c.tipo;
        EXPECT_EQ(d.field(QStringLiteral("Breve")).asString(), QString::fromLatin1(c.breve)) << c.tipo;
    }
    d.setValue(QStringLiteral("Breve"), QStringLiteral("VISITA"));
    d.post();
    // A stored event changes only its group.
    d.edit();
    d.setValue(QStringLiteral("Tipo"), QStringLiteral("DESCANSO"));
    EXPECT_EQ(d.field(QStringLiteral("Grupo")).asInt(), 3);
    // Aviso keeps the true left by SMS, although DESCANSO would clear it on insert.
    EXPECT_TRUE(d.field(QStringLiteral("Aviso")).asBool());
    EXPECT_EQ(d.field(QStringLiteral("Breve")).asString(), QStringLiteral("VISITA"));
    d.cancel();
}

TEST_F(PlanningWorld, ListingTakesBoundFiltersAndHeadsWithThePeriodAsTyped)
{
    event(QDate(2024, 2, 12), 0, "00001", "", "UNO");
    event(QDate(2024, 3, 12), 0, "00002", "PEPE", "DOS");
    struct Case {
        // The filter's positional fields are used as date from, date to, client code and operator.
        // The dates are text as typed, and an empty date prints as the blank mask in the heading.
        PlanningListingFilter filter;
        bool rows;
        const char *heading;
    } cases[] = {
        {{}, true, "PERIODO : DEL   /  /     AL   /  /    "},
        {{QStringLiteral("01/03/2024"), QStringLiteral("31/03/2024")}, true, "PERIODO : DEL 01/03/2024 AL 31/03/2024"},
        {{{}, {}, QStringLiteral("00001\"")}, false, "PERIODO : DEL   /  /     AL   /  /    "},
        {{{}, {}, QStringLiteral("00002"), QStringLiteral("PEPE")}, true, "PERIODO : DEL   /  /     AL   /  /    "},
        {{QStringLiteral("01/04/2024")}, false, "PERIODO : DEL 01/04/2024 AL   /  /    "},
    };
    for (const Case &c : cases) {
        TFLisPlaning listing(env.session(), c.filter);
        EXPECT_EQ(listing.hasRows(), c.rows) << c.heading;
        // Rendering is only checked when the filter yields rows.
        if (!c.rows)
            continue;
        // The heading is looked for as a quoted string in the rendered report's dump.
        EXPECT_TRUE(listing.render()->dump().contains(QString::fromLatin1("\"%1\"").arg(QString::fromLatin1(c.heading))))
            << c.heading;
    }
}
