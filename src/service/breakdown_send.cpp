/*
 * Sends a breakdown to a field device and, if the user confirms, mails it to the technician.
 * `exportToDevice` builds a `DeviceEvent` from the editor's dataset, writes it as a Windows-1252
 * file in the device folder, uploads it over FTP to "outPC" and then removes the local copy. After
 * that it posts a telemetry notice and asks whether to send the mail. Mail, FTP and telemetry
 * settings come from the workstation's configuration through `AppPaths`. A mail that fails is
 * shown as a warning, while a folder or file that cannot be written throws `UserError`.
 */
#include "breakdown_send.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

#include "platform/wait_cursor.h"
#include "platform/windows1252.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/off_thread.h"
#include "platform/private_file.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "service/breakdowns.h"
#include "telemetry/remote_telemetry.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::service {

namespace {
QString clientName(Session &s, const QString &code)
{
    return scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), code}}).toString();
}
} // namespace

// Fields are joined with '*', so a '*' inside a value would split the record. An empty value is
// written as a single space.
QString deviceField(const QString &value, const QString &what)
{
    if (value.contains(QLatin1Char('*')))
        throw UserError(QStringLiteral("El campo %1 no puede llevar \"*\".").arg(what));
    return value.isEmpty() ? QStringLiteral(" ") : value;
}

QString DeviceEvent::fileName() const
{
    // The name is a file of the device folder, never a path.
    return plainFileName(id + QStringLiteral("DIS") + device + QStringLiteral(".txt"));
}

QByteArray DeviceEvent::file() const
{
    // Fourteen fields in a fixed order: the time, technician, "1", kind, "AVERIA " plus the
    // client, the detail, then fixed zeros, a space and "00:00".
    const QStringList record{when,
                             deviceField(tecnico, QStringLiteral("Técnico")),
                             QStringLiteral("1"),
                             deviceField(tipo, QStringLiteral("Tipo de Avería")),
                             deviceField(QStringLiteral("AVERIA ") + cliente, QStringLiteral("Cliente")),
                             deviceField(memo, QStringLiteral("Detalle")),
                             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral(" "), QStringLiteral("0"),
                             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("00:00")};
    // The file has four lines, each ending in CRLF: the name line ending "*4", "===even*1", the
    // record, and "==*".
    const QStringList lines{id + QStringLiteral("DIS") + device + QStringLiteral("*4"), QStringLiteral("===even*1"),
                            record.join(QLatin1Char('*')), QStringLiteral("==*")};
    return toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

BreakdownSender::BreakdownSender(Session &s) : s_(s) {}

MailAccount BreakdownSender::mailAccount(Session &s)
{
    const AppPaths &p = s.paths();
    MailAccount a;
    // Example: a setting "relay:2525" gives host "relay" and port 2525. Because `colon > 0`, a
    // leading colon or a port that does not read as a positive number leaves the host whole and
    // the port unchanged.
    a.host = p.setting(QStringLiteral("SmtpAverias")).trimmed();
    // The port is 25; a "host:port" setting is for a relay on another port.
    const qsizetype colon = a.host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && a.host.mid(colon + 1).toInt() > 0) {
        a.port = a.host.mid(colon + 1).toInt();
        a.host.truncate(colon);
    }
    a.sender = p.setting(QStringLiteral("BuzonAverias")).trimmed();
    // The mailbox address is also the login user.
    a.user = a.sender;
    a.password = p.setting(QStringLiteral("ClaveBuzonAverias"));
    a.caFile = mailCertificateFile(p);
    return a;
}

QString BreakdownSender::accountMissing(Session &s)
{
    // Only the host and sender are checked; an empty password is allowed.
    const MailAccount a = mailAccount(s);
    QStringList missing;
    if (a.host.trimmed().isEmpty())
        missing << QStringLiteral("el servidor (SmtpAverias)");
    if (a.sender.trimmed().isEmpty())
        missing << QStringLiteral("el remitente (BuzonAverias)");
    if (missing.isEmpty())
        return {};
    // The invoices' account, set in the company window, is another: the breakdowns' mailbox is a
    // setting of each workstation, written by whoever installs it.
    return QStringLiteral("No está configurada la cuenta de correo de las averías: falta %1. Se escribe en el grupo "
                          "[Programa] del fichero de configuración de este puesto (%2), junto con la clave del buzón "
                          "(ClaveBuzonAverias); el programa no tiene ningún campo para ello, y la cuenta de correo de "
                          "las facturas no sirve para las averías.")
        .arg(missing.join(QStringLiteral(" y ")), QDir::toNativeSeparators(s.paths().settingsFile()));
}

FtpAccount BreakdownSender::ftpAccount(Session &s)
{
    const AppPaths &p = s.paths();
    return withFtpTlsSettings({p.setting(QStringLiteral("FtpServidor")), p.setting(QStringLiteral("FtpUsuario")),
                               p.setting(QStringLiteral("FtpClave"))},
                              p);
}

DeviceEvent BreakdownSender::event(BreakdownEditor &editor, const QString &device)
{
    Dataset &d = editor.averias();
    auto f = [&d](const char *name) { return d.field(QString::fromLatin1(name)).asString(); };
    const QDate fecha = d.field(QStringLiteral("Fecha")).value().toDate();
    const QVariant hv = d.field(QStringLiteral("Hora")).value();
    // Hora can arrive as a time, a date-time or "hh:mm:ss" text; one that cannot be read becomes
    // 00:00:00 in `when`.
    const QTime hora = hv.typeId() == QMetaType::QTime ? hv.toTime()
                       : hv.typeId() == QMetaType::QDateTime ? hv.toDateTime().time()
                                                             : QTime::fromString(hv.toString(), QStringLiteral("hh:mm:ss"));
    DeviceEvent e;
    // The id comes from the first Perundal row ordered by Registro.
    e.id = scalar(s_.db(), QStringLiteral("SELECT ID FROM Perundal ORDER BY Registro")).toString();
    e.device = device;
    e.when = fecha.toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ')
             + (hora.isValid() ? hora : QTime(0, 0)).toString(QStringLiteral("hh:mm:ss"));
    e.tecnico = f("Tecnico");
    e.tipo = f("Tipo");
    // The client is written as its code, a space, then its name.
    e.cliente = f("Cliente") + QLatin1Char(' ') + clientName(s_, f("Cliente"));
    e.memo = editor.deviceMemo();
    return e;
}

void BreakdownSender::exportToDevice(BreakdownEditor &editor, const QString &device)
{
    MessageBox &msg = s_.msg();
    if (device.trimmed().isEmpty()) {
        msg.warning(QString::fromUtf8(NoDevice));
        return;
    }
    // The hourglass while the file is made and uploaded; the messages after it show without.
    WaitCursor wait;
    const DeviceEvent e = event(editor, device);
    const QByteArray data = e.file();
    const QString dir = s_.paths().disDir();
    if (!AppPaths::ensureDir(dir))
        throw UserError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(dir)));
    const QString path = dir + QLatin1Char('/') + e.fileName();
    QString why;
    if (!writeWholeFile(path, data, &why))
        throw UserError(QStringLiteral("No se puede grabar el fichero %1: %2").arg(QDir::toNativeSeparators(path), why));
    // A failed upload leaves the file in the folder; the next export replaces it. On the server
    // the upload replaces the device's file (its route has the same name) only once whole, so
    // it is not deleted beforehand: a transfer cut midway leaves it as it was.
    const FtpClient ftp(ftpAccount(s_));
    // The local copy is removed only after `upload` returns.
    ftp.upload(QStringLiteral("outPC"), e.fileName(), data);
    QFile::remove(path);
    // The hourglass is restored before the message, so the dialog shows without it.
    wait.restore();
    msg.information(QStringLiteral("Exportación de datos realizada con éxito.\r\rEn el DISPOSITIVO ") + device
                    + QStringLiteral(" pulse el botón Recibir datos "));

    Dataset &d = editor.averias();
    // The result of `notify` is ignored: the export stands whether or not the notice was posted.
    notify(device, clientName(s_, d.field(QStringLiteral("Cliente")).asString()));

    if (!msg.confirm(QString::fromUtf8(AskMail)))
        return;
    const QString to = technicianAddress(d.field(QStringLiteral("Tecnico")).asString());
    if (to.isEmpty()) {
        msg.warning(QString::fromUtf8(NoTechnicianMail));
        return;
    }
    try {
        send(to, QString::fromUtf8(Subject), editor.mailBody());
        msg.information(QString::fromUtf8(MailSent));
    } catch (const UserError &e) {
        msg.warning(QString::fromUtf8(MailNotSent) + QStringLiteral("\r\r") + e.message());
    }
}

bool BreakdownSender::notify(const QString &device, const QString &clientName)
{
    SqlQuery q(s_.db(), QStringLiteral("SELECT BDTelemetria, Notificaciones FROM Perundal ORDER BY Registro"));
    q.exec(QStringLiteral("leyendo la base de telemetría"));
    // No notice is posted when there is no row, the telemetry database is blank, or Notificaciones
    // is zero.
    if (!q.next() || q.value(0).toString().trimmed().isEmpty() || q.value(1).toInt() == 0)
        return false;
    try {
        auto conn = telemetry::TelemetryConnection::transientWithRetries(s_);
        // A connection that cannot be made gives false without a message.
        if (!conn)
            return false;
        telemetry::RemoteTelemetry(conn->db())
            .insertNotification(device, QDate::currentDate(), QTime::currentTime(), QStringLiteral("RAVELMON - AVERÍA"),
                                QStringLiteral("LOCAL: ") + clientName.left(40));
        return true;
    } catch (const UserError &) {
        // The export is done whatever the notice does.
        return false;
    }
}

QString BreakdownSender::technicianAddress(const QString &code)
{
    if (code.isEmpty())
        return {};
    return scalar(s_.db(), QStringLiteral("SELECT EmailAvisosGPRS FROM Empleados WHERE Codigo = :c"),
                  {{QStringLiteral(":c"), code}}).toString().trimmed();
}

QString BreakdownSender::technicianName(const QString &code)
{
    if (code.isEmpty())
        return {};
    return scalar(s_.db(), QStringLiteral("SELECT Nombre FROM Empleados WHERE Codigo = :c"),
                  {{QStringLiteral(":c"), code}}).toString();
}

void BreakdownSender::send(const QString &to, const QString &subject, const QString &body)
{
    // A CR or LF would break the address onto another line, so it is refused before the account is
    // checked.
    if (to.contains(QLatin1Char('\r')) || to.contains(QLatin1Char('\n')))
        throw MailError(QStringLiteral("Dirección de EMail no válida"));
    MailMessage m;
    m.to = QStringList{to};
    m.subject = subject;
    m.body = body;
    m.highPriority = true;
    // The account is checked before any connection is made, so a missing setting throws the
    // explanation from `accountMissing`.
    if (const QString missing = accountMissing(s_); !missing.isEmpty())
        throw MailError(missing);
    const MailService mail(mailAccount(s_));
    // The wait for the server happens off the interface thread: the windows keep painting.
    waitOffThread([&] { mail.send(m); });
}

} // namespace ravelmon::service
