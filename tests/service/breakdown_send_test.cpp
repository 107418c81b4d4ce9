/*
 * Tests the breakdown sender: Windows-1252 text, the refusal when the breakdowns' mailbox settings
 * lack a server or a sender, and the device event file's layout. Against local FTP and SMTP test
 * servers it also covers exporting the breakdown being edited to a device's file, mailing the
 * technician, the failure paths, relays that cut the transfer or offer no encryption, and the
 * telemetry notice. The BreakdownSendServers fixture points the workstation's settings at the test
 * servers and leaves an unsaved breakdown on screen. Each test queues answers in the scripted
 * message box, drives BreakdownSender, then checks the uploaded file, the texts shown and the
 * mails received.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/windows1252.h"
#include "service/breakdown_send.h"
#include "service/breakdowns.h"
#include "support/ftp_control_relay.h"
#include "support/ftp_server.h"
#include "support/smtp_server.h"
#include "support/test_env.h"
#include "../telemetry/telemetry_server_fixture.h"

using namespace ravelmon;
using namespace ravelmon::service;

TEST(BreakdownSend, AnsiTextKeepsWhatTheCodePageHas)
{
    EXPECT_EQ(toWindows1252(QStringLiteral("AVERÍA ñ €")), QByteArray("AVER\xCD" "A \xF1 \x80"));
    EXPECT_EQ(toWindows1252(QStringLiteral("ż→")), QByteArray("??"));
}

// The invoices' account set (in the database), the breakdowns' mailbox not: the refusal names
// what the mailbox lacks, by its setting, and the file it is written in.
TEST(BreakdownSend, AMailboxNotSetIsNamedByWhatItLacksAndWhereItIsWritten)
{
    // Each case leaves out the server, the sender or both. The refusal must name exactly what is
    // missing, the server before the sender.
    const struct {
        const char *host, *sender, *missing;
    } cases[] = {
        {"", "", "el servidor (SmtpAverias) y el remitente (BuzonAverias)"},
        {"smtp.operadora.es", "", "el remitente (BuzonAverias)"},
        {"", "averias@operadora.es", "el servidor (SmtpAverias)"},
    };
    test::TestEnv env;
    // The invoices' account is filled in the database, so the refusal shows that it is never used
    // in place of the breakdowns' mailbox.
    execute(env.db(), QStringLiteral("UPDATE Perundal SET SmtpServidor = 'smtp.facturas.es', SmtpRemitente = 'facturas@operadora.es'"));
    const AppPaths &p = env.session().paths();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        // Both settings are rewritten for every case, so one case's values never reach the next.
        p.setSetting(QStringLiteral("SmtpAverias"), QString::fromLatin1(c.host));
        p.setSetting(QStringLiteral("BuzonAverias"), QString::fromLatin1(c.sender));
        QString refusal;
        // If send does not throw, refusal stays empty and the comparison below fails showing an
        // empty text.
        try {
            BreakdownSender(env.session()).send(QStringLiteral("pepe@tecnicos.es"), QStringLiteral("Avería"), QStringLiteral("x"));
        } catch (const MailError &e) {
            refusal = e.message();
        }
        // The expected refusal ends with the native path of this workstation's settings file, so
        // the user knows where to write the keys.
        EXPECT_EQ(refusal.toStdString(),
                  QStringLiteral("No está configurada la cuenta de correo de las averías: falta %1. Se escribe en el grupo "
                                 "[Programa] del fichero de configuración de este puesto (%2), junto con la clave del buzón "
                                 "(ClaveBuzonAverias); el programa no tiene ningún campo para ello, y la cuenta de correo de "
                                 "las facturas no sirve para las averías.")
                      .arg(QString::fromLatin1(c.missing), QDir::toNativeSeparators(p.settingsFile()))
                      .toStdString());
    }
}

TEST(BreakdownSend, EventFileHasFourLinesAndBlanksForEmptyFields)
{
    // The two empty fields in the middle come out in the file as a single space between stars ("*
    // *"), which keeps every later field in its place.
    DeviceEvent e{QStringLiteral("X"), QStringLiteral("007"), QStringLiteral("13/12/2026 09:05:00"), {}, {},
                  QStringLiteral("00012 BAR"), QStringLiteral("MAQ: 0345 MX-1##")};
    // The name joins the installation's id, "DIS" and the device code: "X" + "DIS" + "007" gives
    // XDIS007.txt.
    EXPECT_EQ(e.fileName(), QStringLiteral("XDIS007.txt"));
    // Every line ends in CRLF. The event line carries the date and time, the kind, the client text
    // and the memo, followed by fixed fields.
    EXPECT_EQ(e.file(), QByteArray("XDIS007*4\r\n===even*1\r\n13/12/2026 09:05:00* *1* *AVERIA 00012 BAR*MAQ: 0345 MX-1##"
                                   "*0*0* *0*0*0*0*00:00\r\n==*\r\n"));
    // A "*" would shift the device's fields.
    e.memo = QStringLiteral("MAQ: 1*2");
    // A star inside the memo would split it into two fields, so file() must throw a UserError
    // naming Detalle, the field the memo's text comes from.
    try {
        e.file();
        FAIL() << "a star went through";
    } catch (const UserError &err) {
        EXPECT_TRUE(err.message().contains(QStringLiteral("Detalle"))) << err.message().toStdString();
    }
}

inline namespace breakdown_send_test {

// A breakdown on screen (not saved) of kind HOPPER at 00012 BAR CENTRAL, machine 0345 MX-1.
struct BreakdownSendServers : test::SmtpServerTest {
    // Gives the test its own session, database and settings; the servers below are reached through
    // its settings.
    test::TestEnv env;
    test::FtpServer ftp;
    // Works on the Averias table. The editor is built in SetUp, once this dataset exists.
    Dataset averias{env.db(), QStringLiteral("Averias")};
    std::unique_ptr<BreakdownEditor> editor;

    void SetUp() override
    {
        // The base class starts the SMTP server and may skip or fail. Returning early keeps the
        // rest of the setup away from servers that never started.
        test::SmtpServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Starting the FTP server can skip or fail in the same way, so the same check follows it.
        ftp.start();
        if (IsSkipped() || HasFatalFailure())
            return;
        const AppPaths &p = env.session().paths();
        const FtpAccount f = ftp.account();
        p.setSetting(QStringLiteral("FtpServidor"), f.host);
        p.setSetting(QStringLiteral("FtpUsuario"), f.user);
        p.setSetting(QStringLiteral("FtpClave"), f.password);
        // The mailbox is written as "host:port" of the base fixture's SMTP account, with that
        // account's user and password.
        p.setSetting(QStringLiteral("SmtpAverias"), QStringLiteral("%1:%2").arg(account.host).arg(account.port));
        p.setSetting(QStringLiteral("BuzonAverias"), account.user);
        p.setSetting(QStringLiteral("ClaveBuzonAverias"), account.password);
        // The installation id "X" becomes the first letter of the event file's name.
        execute(env.db(), QStringLiteral("UPDATE Perundal SET ID = 'X'"));
        execute(env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Modelo) VALUES ('0345', 'MX-1')"));
        execute(env.db(), QStringLiteral("INSERT INTO Clientes (Codigo, Local) VALUES ('00012', 'BAR CENTRAL')"));
        // T1's address carries the fixture's token, so mails can be told apart from other tests'
        // mails. T2 has no address, for the path without a mail.
        execute(env.db(), QStringLiteral("INSERT INTO Empleados (Codigo, Nombre, EmailAvisosGPRS) VALUES "
                                         "('T1', 'PEPE', :m), ('T2', 'LUIS', '')"),
                {{QStringLiteral(":m"), QStringLiteral("%1@tecnicos.es").arg(token)}});
        // The breakdown is appended but never posted, so tests can check that an export stores
        // nothing.
        editor = std::make_unique<BreakdownEditor>(env.session(), averias);
        averias.open();
        averias.append();
        averias.setValue(QStringLiteral("Cliente"), QStringLiteral("00012"));
        averias.setValue(QStringLiteral("Maquina"), QStringLiteral("0345"));
        averias.setValue(QStringLiteral("Fecha"), QDate(2026, 12, 13));
        averias.setValue(QStringLiteral("Hora"), QTime(9, 5));
        averias.setValue(QStringLiteral("Tipo"), QStringLiteral("HOPPER"));
        averias.setValue(QStringLiteral("Tecnico"), QStringLiteral("T1"));
        // The CRLF inside Detalle turns up as "#" in the device memo and stays a line break in the
        // mail.
        averias.setValue(QStringLiteral("Detalle"), QStringLiteral("Atasco\r\nmonedas"));
    }
    // Reads the device's file on the FTP server. It returns "(none)" when the file cannot be
    // opened, so a failed check shows a readable value.
    QByteArray uploaded() const
    {
        QFile f(ftp.local(QStringLiteral("outPC/XDIS007.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
};

} // namespace

TEST_F(BreakdownSendServers, ExportUploadsTheEventReplacingOlderCopiesAndOffersTheMail)
{
    const QString local = env.session().paths().disDir() + QStringLiteral("/XDIS007.txt");
    ASSERT_TRUE(AppPaths::ensureDir(env.session().paths().disDir()));
    // Old, longer copies in both places show that the upload replaces the whole file instead of
    // overwriting its start.
    for (const QString &path : {local, ftp.local(QStringLiteral("outPC/XDIS007.txt"))}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("left from an earlier try, longer than the new file will be......................................"
                  "........................................................................................");
    }
    // The answers are taken in order: Ok for the success message, then No for the offer of a mail.
    env.msg().answer(MsgResult::Ok);
    env.msg().answer(MsgResult::No);
    BreakdownSender(env.session()).exportToDevice(*editor, QStringLiteral("007"));

    // The uploaded event carries technician T1, the kind HOPPER, the client's code and local, and
    // the memo with Detalle's line break turned into "#".
    EXPECT_EQ(uploaded(), QByteArray("XDIS007*4\r\n===even*1\r\n13/12/2026 09:05:00*T1*1*HOPPER*AVERIA 00012 BAR CENTRAL*"
                                     "MAQ: 0345 MX-1#HOPPER#Atasco#monedas*0*0* *0*0*0*0*00:00\r\n==*\r\n"));
    // After a successful upload the local copy in the device folder is removed.
    EXPECT_FALSE(QFile::exists(local));
    EXPECT_EQ(env.msg().texts(),
              QStringList({QStringLiteral("Exportación de datos realizada con éxito.\r\rEn el DISPOSITIVO 007 pulse el botón Recibir datos "),
                           QString::fromUtf8(BreakdownSender::AskMail)}));
    // No was answered, so no mail may arrive.
    EXPECT_TRUE(received().isEmpty());
    // Nothing was saved by the export.
    EXPECT_EQ(scalar(env.db(), QStringLiteral("SELECT COUNT(*) FROM Averias")).toInt(), 0);
}

TEST_F(BreakdownSendServers, MailAfterTheExportReachesTheTechnician)
{
    // With no answer queued, the export goes on to send the mail, and MailSent is the last message
    // shown.
    BreakdownSender(env.session()).exportToDevice(*editor, QStringLiteral("007"));
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(BreakdownSender::MailSent));
    const QList<QByteArray> mails = received();
    ASSERT_EQ(mails.size(), 1);
    const QByteArray &m = mails.front();
    EXPECT_TRUE(m.contains("X-Priority: 1")) << m.constData();
    // The subject is a UTF-8 encoded word with base64 ("B") encoding, as MIME headers use for text
    // that is not ASCII.
    EXPECT_TRUE(m.contains("Subject: =?UTF-8?B?QXZlcsOtYQ==?=")) << m.constData();
    // The body is the base64 text between the first "base64" marker and the next boundary starting
    // with "--=_", decoded from base64 to UTF-8.
    const qsizetype from = m.indexOf("base64") + 6;
    const QString body = QString::fromUtf8(QByteArray::fromBase64(m.mid(from, m.indexOf("--=_", from) - from)));
    EXPECT_EQ(body, QStringLiteral("AVERÍA\r\n   TIPO:    HOPPER\r\n   CLIENTE: 00012 BAR CENTRAL\r\n   MAQUINA: 0345 MX-1\r\n\r\n"
                                   "   DETALLE: Atasco\r\nmonedas"));
    // The mailbox password must not appear anywhere in the sent message.
    EXPECT_FALSE(m.contains(account.password.toUtf8()));
}

TEST_F(BreakdownSendServers, ExportFailuresAndMissingAddresses)
{
    // No device: nothing written.
    BreakdownSender(env.session()).exportToDevice(*editor, QString());
    // Without a device code, only the NoDevice message is shown and no event file is written.
    EXPECT_EQ(env.msg().texts(), QStringList{QString::fromUtf8(BreakdownSender::NoDevice)});
    EXPECT_FALSE(QDir(env.session().paths().disDir()).exists(QStringLiteral("XDIS007.txt")));

    // A technician without an address: the export stands, no mail.
    env.msg().clear();
    // T2's address is empty: the export is still uploaded, and the last message says no mail can
    // go to the technician.
    averias.setValue(QStringLiteral("Tecnico"), QStringLiteral("T2"));
    BreakdownSender(env.session()).exportToDevice(*editor, QStringLiteral("007"));
    EXPECT_EQ(env.msg().last(), QString::fromUtf8(BreakdownSender::NoTechnicianMail));
    EXPECT_NE(uploaded(), QByteArray("(none)"));

    // A refused upload: its message, the file stays, no mail offer.
    env.msg().clear();
    // A wrong FTP password makes the upload throw UserError with no message box. XDIS008.txt stays
    // in the folder for the next export.
    env.session().paths().setSetting(QStringLiteral("FtpClave"), QStringLiteral("mala"));
    EXPECT_THROW(BreakdownSender(env.session()).exportToDevice(*editor, QStringLiteral("008")), UserError);
    EXPECT_TRUE(env.msg().texts().isEmpty());
    EXPECT_TRUE(QFile::exists(env.session().paths().disDir() + QStringLiteral("/XDIS008.txt")));

    // A wrong mailbox password: the server's refusal.
    env.session().paths().setSetting(QStringLiteral("ClaveBuzonAverias"), QStringLiteral("mala"));
    // A wrong mailbox password comes back as the server's refusal, thrown as MailError.
    EXPECT_THROW(BreakdownSender(env.session()).send(QStringLiteral("%1@x.es").arg(token), QStringLiteral("Avería"), QStringLiteral("x")),
                 MailError);
    // A recipient holding a line break and a further header line is refused with MailError instead
    // of being sent.
    EXPECT_THROW(BreakdownSender(env.session()).send(QStringLiteral("a@x.es\r\nBcc: b@x.es"), QStringLiteral("Avería"), QStringLiteral("x")),
                 MailError);
    // Neither mail may reach the server.
    EXPECT_TRUE(received().isEmpty());
}

// An export cut while its file is being sent leaves the device's file on the server (its route
// has the same name) as it was, and the file in the folder for the next export.
TEST_F(BreakdownSendServers, AnExportCutMidwayLeavesTheDevicesFileOnTheServer)
{
    {
        // The server already holds a file under the device's route, with the name the export will
        // upload.
        QFile route(ftp.local(QStringLiteral("outPC/XDIS007.txt")));
        ASSERT_TRUE(route.open(QIODevice::WriteOnly));
        route.write("ruta del dispositivo\r\n");
    }
    // The relay sits on the plain FTP port and cuts the control connection while a file is being
    // stored.
    test::FtpControlRelay relay(qEnvironmentVariableIntValue("RAVELMON_TEST_FTP_PLAIN_PORT"), test::FtpControlRelay::Mode::CutWhileStoring);
    // Only the host is changed, so the export goes to the relay while keeping the same user and
    // password.
    env.session().paths().setSetting(QStringLiteral("FtpServidor"), test::throughRelay(ftp.plainAccount(), relay).host);
    EXPECT_THROW(BreakdownSender(env.session()).exportToDevice(*editor, QStringLiteral("007")), UserError);
    // The server's file must still hold its old content, untouched by the broken transfer.
    EXPECT_EQ(uploaded(), QByteArray("ruta del dispositivo\r\n"));
    EXPECT_TRUE(QFile::exists(env.session().paths().disDir() + QStringLiteral("/XDIS007.txt")));
    EXPECT_TRUE(received().isEmpty());
}

// "Enviar el E-Mail" through a relay that offers no encryption: a mailbox without a password
// sends without logging in; one with a password is refused before it would go in clear.
TEST_F(BreakdownSendServers, AMailboxWithoutPasswordSendsThroughARelayInClear)
{
    // An empty refusal means the mail must be sent. Otherwise the thrown message must contain that
    // text.
    const struct {
        const char *password;
        const char *refusal;   // empty: sent
    } cases[] = {{"", ""}, {"secreta", "no se envía la contraseña sin cifrar"}};
    const AppPaths &p = env.session().paths();
    // This port offers no encryption, so sending with a password would expose it on the
    // connection.
    p.setSetting(QStringLiteral("SmtpAverias"), QStringLiteral("%1:%2").arg(account.host).arg(qEnvironmentVariable("RAVELMON_TEST_SMTP_PLAIN_PORT")));
    p.setSetting(QStringLiteral("BuzonAverias"), QStringLiteral("averias@operadora.es"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password);
        p.setSetting(QStringLiteral("ClaveBuzonAverias"), QString::fromLatin1(c.password));
        // The recipient carries the token and the case's password, so each case's mail is counted
        // on its own.
        const QString to = QStringLiteral("%1-%2@tecnicos.es").arg(token, QString::fromLatin1(c.password));
        QString refusal;
        try {
            BreakdownSender(env.session()).send(to, QStringLiteral("Avería"), QStringLiteral("x"));
        } catch (const MailError &e) {
            refusal = e.message();
        }
        EXPECT_TRUE(QString::fromUtf8(c.refusal).isEmpty() ? refusal.isEmpty() : refusal.contains(QString::fromUtf8(c.refusal)))
            << refusal.toStdString();
        // A refused case delivers no mail; the case without a password delivers exactly one.
        EXPECT_EQ(receivedWith(to.toUtf8()).size(), *c.refusal ? 0 : 1);
    }
}

inline namespace breakdown_send_test {
// Takes the telemetry server fixture's control record and server queries as they are, without
// adding members.
struct BreakdownNotice : test::TelemetryServerTest {};
} // namespace

TEST_F(BreakdownNotice, TheDeviceNoticeKeepsFortyCharactersOfTheNameAndOnlyWhenTheInstallationHasThem)
{
    // The quote and the backslash must reach the server's row unchanged. The 42 Ns bring the name
    // to 55 characters, so cutting it at 40 shows.
    const QString name = QStringLiteral("BAR O'NEIL \\ ") + QString(42, QLatin1Char('N'));
    ASSERT_EQ(name.size(), 55);
    BreakdownSender sender(env_.session());
    // With Notificaciones at 0, notify refuses and returns false.
    setControl({{QStringLiteral("Notificaciones"), 0}});
    EXPECT_FALSE(sender.notify(QStringLiteral("007"), name));
    // With Notificaciones at 1 but no telemetry database named, notify still returns false and
    // writes nothing to the server.
    setControl({{QStringLiteral("Notificaciones"), 1}, {QStringLiteral("BDTelemetria"), QString()}});
    EXPECT_FALSE(sender.notify(QStringLiteral("007"), name));
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT COUNT(*) FROM notificaciones")).toInt(), 0);

    // Once the control record points at the server, the notice is stored as "LOCAL: " followed by
    // the name's first 40 characters.
    pointControlRecordAtServer();
    EXPECT_TRUE(sender.notify(QStringLiteral("007"), name));
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT Texto FROM notificaciones WHERE Dispositivo = '007'")).toString(),
              QStringLiteral("LOCAL: ") + name.left(40));
    EXPECT_EQ(serverScalar(QStringLiteral("SELECT Titulo FROM notificaciones")).toString(), QStringLiteral("RAVELMON - AVERÍA"));
}
