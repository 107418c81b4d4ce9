/*
 * Tests the client agenda held by the clients hub. Each kind of date can be inserted as a planning
 * event. Typed agenda rows are saved when the user leaves the client, the page or the window. The
 * label helpers map label numbers to field names and lengths. The fixture opens the hub's main
 * tables and places it on the first client, so events and agenda rows belong to that client.
 */
#include <gtest/gtest.h>

#include "parties/agenda_labels.h"
#include "parties/client_agenda.h"
#include "parties/clients_hub.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::parties;

inline namespace client_agenda_test {

struct AgendaTest : ::testing::Test {
    test::TestEnv env;
    std::unique_ptr<ClientsHub> hub;

    // The hub takes the session, so it is built after login. Locating 00001 is asserted so a
    // missing client stops the test at once.
    void SetUp() override
    {
        env.addUser("ANA", 5);
        env.login("ANA");
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00001', 'BAR UNO'), ('00002', 'BAR DOS')"));
        hub = std::make_unique<ClientsHub>(env.session());
        hub->openMainTables();
        ASSERT_TRUE(hub->locateClient("00001"));
    }
    // Counts every event row, whatever its client.
    int events() { return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Even")).toInt(); }
    // Reads one agenda field of a client as text; when the client has no row, the result is an
    // empty string.
    QString stored(const QString &codigo, const QString &field)
    {
        return scalar(env.db(), QStringLiteral("SELECT %1 FROM Agenda WHERE Codigo = :c").arg(field), {{":c", codigo}}).toString();
    }
};

} // namespace

TEST_F(AgendaTest, EachDateMakesItsEventForTheClientAndAnEmptyDateAsksNothing)
{
    // For each date kind, a null date returns NotAdded without asking anything, and a No to the
    // question adds no event. Two Yes answers add exactly one event and open the editor. That
    // event has the kind's type, summary and group, midnight as its time, the logged-in user as
    // operator and a pending notice. Three messages are shown: the second is the add question and
    // the third an information notice.
    struct Case {
        AgendaDate kind;
        const char *tipo;
        const char *breve;
        int grupo;
    } cases[] = {
        {AgendaDate::Agenda, "AGENDA", "AGENDA BAR UNO", 0},
        {AgendaDate::Contract, "VENCIMIENTO", "CONTRATO BAR UNO", 1},
        {AgendaDate::Authorisation, "RECORDATORIO", "F. AUTORIZACIÓN BAR UNO", 0},
    };
    ClientAgenda &agenda = hub->agenda();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipo);
        // Events are cleared per case, so the single-row check holds.
        execute(env.db(), QStringLiteral("DELETE FROM Even"));
        env.msg().clear();
        EXPECT_EQ(agenda.insertarEventoPlanning(c.kind, QDate()), Reminder::NotAdded);
        EXPECT_EQ(env.msg().texts(), QStringList{});

        env.msg().answer(MsgResult::No);
        EXPECT_EQ(agenda.insertarEventoPlanning(c.kind, QDate(2027, 5, 4)), Reminder::NotAdded);
        EXPECT_EQ(events(), 0);

        env.msg().answer(MsgResult::Yes);
        // Two answers are queued because the flow asks twice before adding.
        env.msg().answer(MsgResult::Yes);
        EXPECT_EQ(agenda.insertarEventoPlanning(c.kind, QDate(2027, 5, 4)), Reminder::AddedOpenEditor);
        EXPECT_EQ(agenda.fechaPlaning(), QDate(2027, 5, 4));
        SqlQuery q(env.db(), QStringLiteral("SELECT * FROM Even"));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value("Tipo").toString(), QString::fromUtf8(c.tipo));
        EXPECT_EQ(q.value("Breve").toString(), QString::fromUtf8(c.breve));
        EXPECT_EQ(q.value("Grupo").toInt(), c.grupo);
        EXPECT_EQ(q.value("Local").toString(), QStringLiteral("00001"));
        EXPECT_EQ(q.value("Fecha").toString(), QStringLiteral("2027-05-04"));
        EXPECT_EQ(q.value("Hora").toString(), QStringLiteral("00:00:00"));
        EXPECT_EQ(q.value("Operador").toString(), QStringLiteral("ANA"));
        EXPECT_EQ(q.value("Aviso").toInt(), 1);
        EXPECT_EQ(q.value("Terminado").toInt(), 0);
        EXPECT_FALSE(q.next());
        ASSERT_EQ(env.msg().shown().size(), 3u);
        EXPECT_EQ(env.msg().shown()[1].text, QStringLiteral("¿Desea añadir este evento al Planning del Cliente?"));
        EXPECT_EQ(env.msg().shown()[2].kind, MsgKind::Information);
        EXPECT_TRUE(env.msg().shown()[2].text.startsWith(
            QStringLiteral("EL evento se ha INSERTADO correctamente en el PLANNING DEL CLIENTE\n\n")));
    }
}

// Typed values stay in the dataset until the user moves to another client, another page or closes
// the window. Each of these stores them as one agenda row.
TEST_F(AgendaTest, TypedAgendaIsStoredWhenTheClientThePageOrTheWindowChanges)
{
    struct Case {
        const char *how;
        std::function<void(ClientsHub &)> leave;
    } cases[] = {
        {"another client", [](ClientsHub &h) { h.TClientes().next(); }},
        {"another page", [](ClientsHub &h) { h.showPage(PageGeneral); }},
        {"window closed", [](ClientsHub &h) { h.closeAll(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // The agenda is emptied and the hub reopened and relocated, so each case starts on an
        // empty agenda page.
        execute(env.db(), QStringLiteral("DELETE FROM Agenda"));
        hub->openMainTables();
        ASSERT_TRUE(hub->locateClient("00001"));
        hub->showPage(PageAgenda);
        Dataset &agenda = hub->agenda().TAgenda();
        ASSERT_TRUE(agenda.isEmpty());
        // The client has no row yet: typing begins one (the window's binder appends it).
        agenda.append();
        agenda.setValue("Largo1", QStringLiteral("Llamar al dueño"));
        agenda.setValue("Fecha2", QDate(2027, 1, 31));
        // Nothing is written while the row is only being edited.
        EXPECT_EQ(stored("00001", "Largo1"), QString());
        c.leave(*hub);
        EXPECT_EQ(stored("00001", "Largo1"), QStringLiteral("Llamar al dueño"));
        EXPECT_EQ(stored("00001", "Fecha2"), QStringLiteral("2027-01-31"));
        EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Agenda")).toInt(), 1);
    }
}

TEST_F(AgendaTest, LabelsNameTheirFieldsAndTheCompaniesTitleHasADefault)
{
    // Labels 1 to 10 name Largo fields, 11 onward Fecha and 16 onward Corto, each numbered from 1
    // within its group: 11 gives Fecha1 and 30 gives Corto15. The length limit is 25 at 15, 15 at
    // 16 and 100 at 31.
    EXPECT_EQ(clientAgendaField(1), QStringLiteral("Largo1"));
    EXPECT_EQ(clientAgendaField(10), QStringLiteral("Largo10"));
    EXPECT_EQ(clientAgendaField(11), QStringLiteral("Fecha1"));
    EXPECT_EQ(clientAgendaField(15), QStringLiteral("Fecha5"));
    EXPECT_EQ(clientAgendaField(16), QStringLiteral("Corto1"));
    EXPECT_EQ(clientAgendaField(30), QStringLiteral("Corto15"));
    EXPECT_EQ(agendaLabelLimit(15), 25);
    EXPECT_EQ(agendaLabelLimit(16), 15);
    EXPECT_EQ(agendaLabelLimit(31), 100);

    // A new database names every field.
    const QStringList clients = readAgendaLabels(env.db(), AgendaBook::Clients);
    // The list is zero-based, so index 9 holds label 10, followed by the five date labels and then
    // the first short one.
    EXPECT_EQ(clients.mid(9, 7), (QStringList{"Texto 10", "Fecha 1", "Fecha 2", "Fecha 3", "Fecha 4", "Fecha 5", "Dato 1"}));
    const QStringList companies = readAgendaLabels(env.db(), AgendaBook::Companies);
    EXPECT_EQ(companies.value(1), QStringLiteral("Empresa"));
    EXPECT_EQ(companies.value(25), QStringLiteral("Fecha"));
    EXPECT_EQ(companies.value(30), QStringLiteral("AGENDA DE EMPRESAS"));

    // Column T31 appears as index 30 of the companies list. With it NULL, both the title helper
    // and the label list fall back to the default title.
    execute(env.db(), QStringLiteral("UPDATE ConfigAge SET T31 = NULL WHERE Registro = 2"));
    EXPECT_EQ(companiesAgendaTitle(env.db()), QStringLiteral("AGENDA DE EMPRESAS"));
    EXPECT_EQ(readAgendaLabels(env.db(), AgendaBook::Companies).value(30), QStringLiteral("AGENDA DE EMPRESAS"));
    // Only the default title becomes title case; any other title is returned as stored.
    EXPECT_EQ(companiesAgendaCaption(QStringLiteral("AGENDA DE EMPRESAS")), QStringLiteral("Agenda de Empresas"));
    EXPECT_EQ(companiesAgendaCaption(QStringLiteral("PROVEEDORES")), QStringLiteral("PROVEEDORES"));
}
