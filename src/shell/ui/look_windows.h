#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class Session;
namespace shell {

class Launchers;

// The skin the skin window starts on: the user's stored look, "Metal" (0) when none.
int initialAspecto(Session &s);
// Stores a look in the logged-in user's record.
void storeAspecto(Session &s, int position);

// "Aspecto de pantallas de Usuario": choosing a look applies it at once; "Aceptar" stores it.
class TFAspecto : public QDialog {
    Q_OBJECT
public:
    TFAspecto(Session &s, QWidget *parent = nullptr);
    // Shows the window modally; it deletes itself when closed.
    void open(const OpenRequest &request);
    QListWidget *EditLista;
    QPushButton *BotonAceptar;

private:
    Session &s_;
};

// A notice for a hand-held device: device "001"-"010", title of up to 20 capitals, text of up
// to 50. Kept in NotificacionesDispositivo until the device data is sent.
struct DeviceNotice {
    QString dispositivo;
    QString titulo;
    QString texto;
};
// Checks and queues a notice; throws UserError with the reason when refused.
void queueNotice(Session &s, const DeviceNotice &n);

// "Notificaciones": writes a notice for a device.
class TFNotificaciones : public QDialog {
    Q_OBJECT
public:
    TFNotificaciones(Session &s, QWidget *parent = nullptr);
    // Shows the window modally; it deletes itself when closed.
    void open(const OpenRequest &request);
    // Closing with a notice typed and not sent asks whether to send it first.
    void done(int result) override;
    QComboBox *Dispositivo;
    QLineEdit *Titulo;
    QLineEdit *Texto;
    QPushButton *BotonEnviar;
    QPushButton *BotonCerrar;

private:
    // Queues the notice typed and says so; throws UserError with the reason when refused.
    void send();
    Session &s_;
};

// "Ayuda Online": starts the remote-assistance program.
class TFSoporte : public QDialog {
    Q_OBJECT
public:
    TFSoporte(Session &s, Launchers &launchers, QWidget *parent = nullptr);
    // Shows the window modally; it deletes itself when closed.
    void open(const OpenRequest &request);
    QPushButton *BotonConectar;
    QPushButton *BotonCerrar;
};

} // namespace shell
} // namespace ravelmon
