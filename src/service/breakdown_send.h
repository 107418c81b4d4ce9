#pragma once

// Sending a breakdown to its technician: as a planning entry for a hand-held device (an event
// file uploaded to the device file server, and a notice on the telemetry server), and by mail.
// Both work on the values shown, saved or not.

#include <QByteArray>
#include <QString>
#include <functional>

#include "platform/ftp.h"
#include "platform/mail.h"

namespace ravelmon {
class Session;
namespace service {

class BreakdownEditor;

// A field of the device's record: "*" separates the fields there, so a value holding one is
// refused (UserError naming the field); an empty value is one blank.
QString deviceField(const QString &value, const QString &what);

// The event file of one breakdown for one device: four lines, each ending CR LF.
struct DeviceEvent {
    QString id;          // the installation's identifier
    QString device;      // "001".."030"
    QString when;        // dd/MM/yyyy hh:mm:ss
    QString tecnico, tipo, cliente, memo;
    QString fileName() const;
    QByteArray file() const;
};

class BreakdownSender {
public:
    // The breakdown mailbox and the device account are installation settings.
    explicit BreakdownSender(Session &s);

    static constexpr const char *NoDevice = "Falta el número de dispositivo";
    static constexpr const char *AskMail = "¿ Desea enviar un EMail también al técnico de la avería ?";
    static constexpr const char *NoTechnicianMail =
        "Falta el EMail del Técnico, NO se ha enviado el EMail.\rEnvíelo manualmente si lo desea.";
    static constexpr const char *MailSent = "Avería enviada correctamente";
    static constexpr const char *MailNotSent = "La avería NO se ha enviado.";
    static constexpr const char *NoAddress = "Falta la dirección de EMail";
    static constexpr const char *Subject = "Avería";

    // The export of the breakdown on `editor`'s record to `device`: the file written to the
    // device folder, uploaded, deleted; then the notice; then the mail offer. Messages through
    // the session's message box; a failure of the file or the upload throws UserError.
    void exportToDevice(BreakdownEditor &editor, const QString &device);
    // The event of the breakdown on `editor`'s record.
    DeviceEvent event(BreakdownEditor &editor, const QString &device);
    // The notice for the device on the telemetry server, when the installation has them; false
    // when none was written (not configured, unreachable, refused).
    bool notify(const QString &device, const QString &clientName);

    // The technician's mail address (`EmailAvisosGPRS`) and name, by code.
    QString technicianAddress(const QString &code);
    QString technicianName(const QString &code);
    // Sends one mail from the breakdown mailbox; throws MailError with the server's reason.
    void send(const QString &to, const QString &subject, const QString &body);

    static MailAccount mailAccount(Session &s);
    // What the breakdown mailbox lacks (its server, its sender), named by the settings that hold
    // it and the file they are written in, which no window of the program edits; empty when set.
    static QString accountMissing(Session &s);
    static FtpAccount ftpAccount(Session &s);

private:
    Session &s_;
};

} // namespace service
} // namespace ravelmon
