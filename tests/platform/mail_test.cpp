#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/mail.h"
#include "support/silent_smtp.h"
#include "support/smtp_server.h"

using namespace ravelmon;

namespace {
using MailServerTest = test::SmtpServerTest;
} // namespace

TEST(Mail, TheMessageCarriesItsHeadersTextAndAttachmentsEncoded)
{
    QTemporaryDir dir;
    QFile pdf(dir.filePath(QStringLiteral("01-2021-15.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF factura 01/2021/15");
    pdf.close();
    MailAccount a{QStringLiteral("smtp.x"), 25, QStringLiteral("yo@operadora.es"), {}, {}};
    MailMessage m{{QStringLiteral(" a@x.es "), QString()}, {QStringLiteral("copia@x.es")}, QStringLiteral("Factura: BAR Ñ"),
                  QStringLiteral("Hola\nPie 1"), {pdf.fileName()}, true};
    const QByteArray text = MailService::compose(a, m, QDateTime(QDate(2021, 11, 30), QTime(10, 0)), "B0");
    for (const QByteArray &part : {QByteArray("From: yo@operadora.es\r\n"), QByteArray("To: a@x.es\r\n"), QByteArray("Cc: copia@x.es\r\n"),
                                   "Subject: =?UTF-8?B?" + QStringLiteral("Factura: BAR Ñ").toUtf8().toBase64() + "?=\r\n",
                                   QByteArray("X-Priority: 1\r\n"), QByteArray("Date: Tue, 30 Nov 2021 10:00:00 "),
                                   QByteArray("Hola\r\nPie 1").toBase64(), QByteArray("filename=\"01-2021-15.pdf\""),
                                   QByteArray("%PDF factura 01/2021/15").toBase64(), QByteArray("--B0--\r\n")})
        EXPECT_TRUE(text.contains(part)) << part.constData();

    m.attachments = {dir.filePath(QStringLiteral("missing.pdf"))};
    EXPECT_THROW(MailService::compose(a, m, QDateTime::currentDateTime(), "B0"), MailError);
}

TEST_F(MailServerTest, AMailReachesEveryRecipientWithItsAttachment)
{
    QTemporaryDir dir;
    QFile pdf(dir.filePath(QStringLiteral("7.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF " + token.toLatin1());
    pdf.close();
    MailService(account).send({{QStringLiteral("a@x.es"), QStringLiteral("b@y.es")}, {}, QStringLiteral("Factura ") + token,
                               QStringLiteral("cuerpo"), {pdf.fileName()}, false});
    const auto got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].contains("X-Envelope-From: facturas@operadora.es\r\n"));
    EXPECT_TRUE(got[0].contains("X-Envelope-To: a@x.es,b@y.es\r\n"));
    EXPECT_TRUE(got[0].contains(QByteArray("%PDF " + token.toLatin1()).toBase64()));
}

TEST_F(MailServerTest, AMailThatCannotLeaveSaysWhyInSpanishWithTheServersReply)
{
    test::SilentAfterDataSmtp silent;
    QTemporaryDir tmp;
    const QString junk = tmp.filePath(QStringLiteral("otro.pem"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no es un certificado\n");
    }
    struct Case {
        const char *name;
        std::function<void(MailAccount &, MailMessage &)> spoil;
        QStringList reason;   // pieces of the error's text
    } cases[] = {
        {"a refused recipient", [](MailAccount &, MailMessage &m) { m.to = {QStringLiteral("rechazo@x.es")}; },
         {QStringLiteral("rechazado al destinatario rechazo@x.es"), QStringLiteral("550 Buzon inexistente")}},
        {"a wrong password", [](MailAccount &a, MailMessage &) { a.password += QStringLiteral("x"); },
         {QStringLiteral("usuario o contraseña no aceptados"), QStringLiteral("535")}},
        // Port 1 of the loopback: nothing listens there.
        {"no server there", [](MailAccount &a, MailMessage &) { a.port = 1; }, {QStringLiteral("el servidor no responde")}},
        // A password never goes to a server that cannot encrypt.
        {"a server without STARTTLS",
         [](MailAccount &a, MailMessage &) { a.port = qEnvironmentVariableIntValue("RAVELMON_TEST_SMTP_PLAIN_PORT"); },
         {QStringLiteral("no ofrece conexión cifrada")}},
        // The remedy is named: the setting, and where the configuration page offers it.
        {"a certificate nobody vouches for", [](MailAccount &a, MailMessage &) { a.caFile.clear(); },
         {QStringLiteral("certificado del servidor no válido o no reconocido"), QStringLiteral("[Programa] CertificadoCorreo"),
          QStringLiteral("\"Certificado del servidor\"")}},
        {"a certificate file that is not the server's", [&](MailAccount &a, MailMessage &) { a.caFile = junk; },
         {QStringLiteral("certificado del servidor no válido o no reconocido"),
          QStringLiteral("Se ha comprobado con el certificado %1 ([Programa] CertificadoCorreo").arg(junk)}},
        {"a server that stops answering after DATA",
         [&](MailAccount &a, MailMessage &) {
             a.port = silent.port();
             a.user.clear();
             a.password.clear();
         },
         {QStringLiteral("no ha respondido a tiempo")}},
    };
    for (const Case &c : cases) {
        MailAccount a = account;
        MailMessage m{{QStringLiteral("a@x.es")}, {}, QStringLiteral("Falla ") + token, QStringLiteral("x"), {}, false};
        c.spoil(a, m);
        try {
            MailService(a, {.connect = 2, .answer = 2, .total = 4}).send(m);
            ADD_FAILURE() << c.name << ": sent";
        } catch (const MailError &e) {
            for (const QString &part : c.reason)
                EXPECT_TRUE(e.message().contains(part)) << c.name << ": " << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(account.password)) << c.name;
        }
    }
    EXPECT_EQ(received().size(), 0);
}

// A relay on the office network takes mail without log-in and without encryption.
TEST_F(MailServerTest, ALocalRelayWithoutPasswordStillTakesTheMailInClear)
{
    MailAccount relay = account;
    relay.port = qEnvironmentVariableIntValue("RAVELMON_TEST_SMTP_PLAIN_PORT");
    relay.user.clear();
    relay.password.clear();
    MailService(relay).send({{QStringLiteral("a@x.es")}, {}, QStringLiteral("Rele ") + token, QStringLiteral("x"), {}, false});
    EXPECT_EQ(received().size(), 1);
}
