/*
 * Exercises ClientRecord, which is attached to a Clientes dataset so that its appends, posts,
 * deletions, browsing and field changes follow the client rules. The fixture uses a test
 * environment that supplies the database, the session and a message recorder, and logs a user in.
 * It builds the record on the dataset and hands it a password prompt that returns whatever the
 * test put in typedPassword. Only then does it open the dataset, so the record is in place before
 * any row is read. Each test drives the dataset directly and checks three things: its state, the
 * rows stored in the database, and the texts of the messages the environment recorded.
 */
#include <gtest/gtest.h>

#include "parties/client_record.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "support/test_env.h"

using namespace ravelmon;
using parties::ClientRecord;

inline namespace client_record_test {

struct ClientRecordTest : ::testing::Test {
    test::TestEnv env;
    // Built from env.db(), which is safe to call here because members are constructed in
    // declaration order and env comes first.
    Dataset clientes{env.db(), QStringLiteral("Clientes")};
    // Held by pointer because it can only be made in SetUp, after the login that gives it its
    // session.
    std::unique_ptr<ClientRecord> record;
    // Read by the prompt at the moment it is asked. A nullopt stands for a cancelled dialog, and
    // an empty QString stands for an accepted but empty entry.
    std::optional<QString> typedPassword;

    void SetUp() override
    {
        env.addUser(QStringLiteral("ANA"), 5, QStringLiteral("secreta"));
        // A second user at the same level. Its password is tried later to show that only the
        // logged-in user's own password unlocks a deletion.
        env.addUser(QStringLiteral("LUIS"), 5, QStringLiteral("otra"));
        env.login(QStringLiteral("ANA"));
        record = std::make_unique<ClientRecord>(env.session(), clientes);
        // The lambda captures this, so a test can change typedPassword between calls and the next
        // prompt sees the new value.
        record->setPasswordPrompt([this] { return typedPassword; });
        clientes.open();
    }

    // Counts the stored rows with that code, which is 0 or 1 here. Tests use it to see whether a
    // deletion or a save really reached the table.
    int count(const QString &codigo)
    {
        return scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes WHERE Codigo = :c"), {{":c", codigo}}).toInt();
    }
    // Inserts straight into the table without going through the record's rules, then refreshes so
    // the already open dataset sees the row. An empty marca stores null, which is a client with no
    // state.
    void addClient(const QString &codigo, const QString &local, const QVariant &marca = {})
    {
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local, Marca) VALUES (:c, :l, :m)"),
                {{":c", codigo}, {":l", local}, {":m", marca}});
        clientes.refresh();
    }
};

} // namespace

// The default company is the row flagged EmpresaPredeterminada, not the first by Control: 'AAA'
// sorts first, yet 'PRINCIPAL' is expected. Latitud and Longitud only need to be filled; their
// values are not checked here.
TEST_F(ClientRecordTest, NewClientTakesTheDefaultCompanyAndInvoiceSettings)
{
    execute(env.db(), QStringLiteral("INSERT INTO Empresa (Control, EmpresaPredeterminada) VALUES ('AAA', 0), ('PRINCIPAL', 1)"));
    clientes.append();
    EXPECT_EQ(clientes.field("Empresa").asString(), QStringLiteral("PRINCIPAL"));
    EXPECT_EQ(clientes.field("Digito").asString(), QStringLiteral("A"));
    EXPECT_EQ(clientes.field("Factura").asInt(), 0);
    EXPECT_EQ(clientes.field("FactuFallos").asString(), QStringLiteral("N"));
    EXPECT_FALSE(clientes.isNull("Latitud"));
    EXPECT_FALSE(clientes.isNull("Longitud"));
    EXPECT_TRUE(clientes.isNull("Local"));
    EXPECT_TRUE(clientes.isNull("Margen"));
}

TEST_F(ClientRecordTest, MissingCodeOrNameIsRefusedAndTheRecordStaysInInsert)
{
    // An empty string in a case means that field is left unset on the new row.
    struct Case { const char *codigo; const char *local; const char *message; };
    // The code is checked before the name: with both missing, only the code message appears. The
    // fourth case shows that a name made only of spaces counts as missing.
    const Case cases[] = {
        {"", "", "CODIGO DE CLIENTE OBLIGATORIO"},
        {"", "BAR PEPE", "CODIGO DE CLIENTE OBLIGATORIO"},
        {"00001", "", "NOMBRE DE LOCAL OBLIGATORIO"},
        {"00001", "   ", "NOMBRE DE LOCAL OBLIGATORIO"},
    };
    for (const auto &c : cases) {
        env.msg().clear();
        clientes.append();
        if (*c.codigo)
            clientes.setValue("Codigo", QString::fromUtf8(c.codigo));
        if (*c.local)
            clientes.setValue("Local", QString::fromUtf8(c.local));
        // Each refusal must be a single warning that aborts the post while leaving the row in
        // Insert, so the typed values can still be corrected.
        EXPECT_THROW(clientes.post(), Abort) << c.codigo << "/" << c.local;
        EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(c.message)}) << c.codigo << "/" << c.local;
        EXPECT_EQ(env.msg().shown().back().kind, MsgKind::Warning);
        EXPECT_EQ(clientes.state(), DsState::Insert);
        // Cancels so that the next pass starts from a fresh append and not from the refused row.
        clientes.cancel();
    }
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Clientes")).toInt(), 2);   // the two reserved ones
}

// The database's duplicate-key error arrives with the client-specific message. The row stays in
// Insert with the typed name, and the stored client keeps its own name.
TEST_F(ClientRecordTest, DuplicateCodeShowsTheClientMessageAndKeepsTheTypedValues)
{
    addClient("00001", "BAR UNO");
    clientes.append();
    clientes.setValue("Codigo", QStringLiteral("00001"));
    clientes.setValue("Local", QStringLiteral("BAR REPETIDO"));
    try {
        clientes.post();
        FAIL() << "a repeated code was stored";
    } catch (const DuplicateKeyError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("EL CODIGO DEL CLIENTE YA EXISTE"));
    }
    EXPECT_EQ(clientes.state(), DsState::Insert);
    EXPECT_EQ(clientes.field("Local").asString(), QStringLiteral("BAR REPETIDO"));
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = '00001'")).toString(),
              QStringLiteral("BAR UNO"));
}

// Values set on the dataset directly still pass the typing rules on post: an apostrophe becomes an
// acute accent and an asterisk becomes a plus. Only the code also turns spaces into underscores.
// For example, "1 2'" is stored as "1_2´", which is why the lookup uses that key, while the spaces
// in Local and Direccion survive.
TEST_F(ClientRecordTest, TextThatDidNotComeThroughTheEditsFollowsTheTypingRules)
{
    clientes.append();
    clientes.setValue("Codigo", QStringLiteral("1 2'"));
    clientes.setValue("Local", QStringLiteral("BAR D'ALÍ"));
    clientes.setValue("Direccion", QStringLiteral("C/ MAYOR *3"));
    clientes.setValue("Observaciones", QStringLiteral("'a'*"));
    clientes.setValue("Nif2", QStringLiteral("X'1"));   // not a typed field of the rule: left alone
    clientes.post();
    ASSERT_TRUE(clientes.findKey({QStringLiteral("1_2´")}));
    EXPECT_EQ(clientes.field("Local").asString(), QStringLiteral("BAR D´ALÍ"));
    EXPECT_EQ(clientes.field("Direccion").asString(), QStringLiteral("C/ MAYOR +3"));
    EXPECT_EQ(clientes.field("Observaciones").asString(), QStringLiteral("´a´+"));
    EXPECT_EQ(clientes.field("Nif2").asString(), QStringLiteral("X'1"));
}

TEST_F(ClientRecordTest, DeletionIsGuardedByTheReservedCodesTheQuestionAndThePassword)
{
    // Each case picks a client, the answer to the confirmation, the password typed and the exact
    // messages expected in order.
    struct Case {
        const char *name;
        const char *codigo;
        MsgResult answer;
        std::optional<QString> password;
        QStringList messages;
        bool deleted;
    };
    const QString question = QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR EL CLIENTE ACTUAL?");
    const QString wrong = QStringLiteral("CONTRASEÑA INCORRECTA.");
    // The reserved codes are refused before any question is asked. A wrong, foreign or quote-laden
    // password adds the "wrong" message after the question. A "No", a cancelled dialog or an empty
    // entry stops the deletion silently after the question.
    const Case cases[] = {
        {"warehouse", "99999", MsgResult::Yes, QStringLiteral("secreta"), {QStringLiteral("NO SE PUEDE BORRAR \"ALMACEN\"")}, false},
        {"scrapyard", "99998", MsgResult::Yes, QStringLiteral("secreta"), {QStringLiteral("NO SE PUEDE BORRAR \"DESGUACE\"")}, false},
        {"answered no", "00001", MsgResult::No, QStringLiteral("secreta"), {question}, false},
        {"dialog cancelled", "00001", MsgResult::Yes, std::nullopt, {question}, false},
        {"empty password", "00001", MsgResult::Yes, QString(), {question}, false},
        {"wrong password", "00001", MsgResult::Yes, QStringLiteral("mala"), {question, wrong}, false},
        {"another user's password", "00001", MsgResult::Yes, QStringLiteral("otra"), {question, wrong}, false},
        {"a quote that would open a statement built from text", "00001", MsgResult::Yes, QStringLiteral("' OR '1'='1"),
         {question, wrong}, false},
        {"own password", "00001", MsgResult::Yes, QStringLiteral("secreta"), {question}, true},
    };
    for (const auto &c : cases) {
        const QString codigo = QString::fromLatin1(c.codigo);
        // Codes repeat across cases and every case except the last leaves the client in place, so
        // the row is only added when it is missing.
        if (count(codigo) == 0)
            addClient(codigo, QStringLiteral("BAR"));
        // One more ledger row per pass. The check after the loop shows that these rows outlive the
        // client's deletion.
        execute(env.db(), QStringLiteral("INSERT INTO Prestamos (Cliente, Debe) VALUES (:c, 10)"), {{":c", codigo}});
        ASSERT_TRUE(clientes.findKey({codigo}));
        env.msg().clear();
        env.msg().answer(c.answer);
        typedPassword = c.password;
        // A refused deletion must end in Abort; only the last case may return normally.
        if (c.deleted)
            EXPECT_NO_THROW(clientes.remove()) << c.name;
        else
            EXPECT_THROW(clientes.remove(), Abort) << c.name;
        EXPECT_EQ(env.msg().texts(), c.messages) << c.name;
        EXPECT_EQ(count(codigo), c.deleted ? 0 : 1) << c.name;
    }
    // Only the client's own row goes; its ledgers stay.
    EXPECT_GT(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Prestamos WHERE Cliente = '00001'")).toInt(), 0);
}

// Both the user name and the password contain a quote, and the correct password must still match
// and let the deletion through.
TEST_F(ClientRecordTest, APasswordWithAQuoteIsCheckedLikeAnyOther)
{
    env.addUser(QStringLiteral("O'HARA"), 5, QStringLiteral("pa'ss"));
    env.login(QStringLiteral("O'HARA"));
    addClient("00002", "BAR");
    ASSERT_TRUE(clientes.findKey({QStringLiteral("00002")}));
    typedPassword = QStringLiteral("pa'ss");
    EXPECT_NO_THROW(clientes.remove());
    EXPECT_EQ(count("00002"), 0);
}

// Clients marked "A" or with no mark are always listed, and "I" appears only after
// setShowInactive(true). The change shows on the next walk without reopening the dataset. The two
// reserved codes are listed either way.
TEST_F(ClientRecordTest, InactiveClientsAreBrowsedOnlyWhenAskedFor)
{
    addClient("00001", "ACTIVO", QStringLiteral("A"));
    addClient("00002", "SIN ESTADO");
    addClient("00003", "DE BAJA", QStringLiteral("I"));
    // Walks from the first row to the end, so the list follows the dataset's own order, which here
    // is by code.
    auto codes = [&] {
        QStringList out;
        for (clientes.first(); !clientes.eof(); clientes.next())
            out << clientes.field("Codigo").asString();
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"00001", "00002", "99998", "99999"}));
    record->setShowInactive(true);
    EXPECT_EQ(codes(), (QStringList{"00001", "00002", "00003", "99998", "99999"}));
}

// Setting Zona during an edit copies the zone's collector and technician from Zonas, overwriting
// the "OTRO" typed just before.
TEST_F(ClientRecordTest, ChoosingAZoneWhileEditingBringsItsCollectorAndTechnician)
{
    execute(env.db(), QStringLiteral("INSERT INTO Zonas (Zona, Recaudador, Tecnico) VALUES ('NORTE', 'REC1', 'TEC1')"));
    addClient("00001", "BAR");
    ASSERT_TRUE(clientes.findKey({QStringLiteral("00001")}));
    clientes.edit();
    clientes.setValue("Recaudador", QStringLiteral("OTRO"));
    clientes.setValue("Zona", QStringLiteral("NORTE"));
    EXPECT_EQ(clientes.field("Recaudador").asString(), QStringLiteral("REC1"));
    EXPECT_EQ(clientes.field("Tecnico").asString(), QStringLiteral("TEC1"));
    // A zone with no Zonas row changes neither field, so they keep the values from the previous
    // zone.
    clientes.setValue("Zona", QStringLiteral("NO EXISTE"));   // an unknown zone leaves them
    EXPECT_EQ(clientes.field("Recaudador").asString(), QStringLiteral("REC1"));
    // Posts so the edit does not stay open when the fixture is torn down.
    clientes.post();
}

// A client still holding machines or money cannot go; once it went, its code cannot be
// handed to a new client while its history remains.
TEST_F(ClientRecordTest, DeletionGuardAndCodeOfADeletedClient)
{
    struct Case {
        const char *name;
        // An empty setup adds no other row, so the client has no history.
        const char *setup;       // statement run after the client 00010 is added
        const char *blocked;     // part of the refusal, or "" when the deletion goes through
    } cases[] = {
        {"nothing left", "", ""},
        {"installed machine", "INSERT INTO MAQUINAS (Codigo, Local) VALUES ('M001', '00010')", "tiene 1 máquina instalada"},
        {"open loan", "INSERT INTO Prestamos (Cliente, Fecha, Debe, Haber, Saldo) VALUES ('00010', '2026-12-01', 120, 0, 120)",
         "tiene saldo pendiente en Préstamos de Empresa (120,00)"},
        {"settled loan", "INSERT INTO Prestamos (Cliente, Fecha, Debe, Haber, Saldo) VALUES ('00010', '2026-12-01', 50, 50, 0)", ""},
        {"open load voucher", "INSERT INTO ValesCarga (Cliente, Fecha, Debe, Haber, Saldo) VALUES ('00010', '2026-12-01', 0, 30, -30)",
         "tiene saldo pendiente en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every pass empties the four tables, so no case sees machines, loans or vouchers left by
        // another.
        for (const char *t : {"Clientes", "MAQUINAS", "Prestamos", "ValesCarga"})
            execute(env.db(), QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        addClient(QStringLiteral("00010"), QStringLiteral("BAR PEPE"));
        if (*c.setup)
            execute(env.db(), QString::fromUtf8(c.setup));
        env.msg().clear();
        // The right password is given, so only the guard on machines and balances can stop the
        // deletion.
        typedPassword = QStringLiteral("secreta");
        ASSERT_TRUE(clientes.findKey({QStringLiteral("00010")}));
        // The Abort is swallowed because the outcome is judged by the row count and the last
        // message.
        try {
            clientes.remove();
        } catch (const Abort &) {
        }
        // A blocked deletion keeps the row, and its message starts with the code and names the
        // cause. A negative balance such as -30 blocks as a positive one does, while a loan
        // settled to 0 does not.
        if (*c.blocked) {
            EXPECT_EQ(count(QStringLiteral("00010")), 1);
            EXPECT_TRUE(env.msg().last().startsWith(QStringLiteral("No se puede borrar el cliente 00010: "))) << env.msg().last().toStdString();
            EXPECT_TRUE(env.msg().last().contains(QString::fromUtf8(c.blocked))) << env.msg().last().toStdString();
            continue;
        }
        EXPECT_EQ(count(QStringLiteral("00010")), 0);

        // The code is free again only when nothing of the deleted client remains.
        env.msg().clear();
        clientes.append();
        clientes.setValue(QStringLiteral("Codigo"), QStringLiteral("00010"));
        clientes.setValue(QStringLiteral("Local"), QStringLiteral("BAR NUEVO"));
        try {
            clientes.post();
        } catch (const Abort &) {
            // Leaves Insert after a refused save, so the next pass's deletion runs on a browsing
            // dataset.
            clientes.cancel();
        }
        // Any setup statement counts as history, even the settled loan that did not block the
        // deletion. So only the "nothing left" case may hand 00010 to a new client.
        const bool historyLeft = *c.setup != '\0';
        EXPECT_EQ(count(QStringLiteral("00010")), historyLeft ? 0 : 1);
        if (historyLeft) {
            EXPECT_TRUE(env.msg().last().contains(QStringLiteral("perteneció a un cliente borrado"))) << env.msg().last().toStdString();
        }
    }
}
