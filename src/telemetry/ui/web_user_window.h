#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class Database;
class Session;
struct OpenRequest;
namespace telemetry {

class TelemetryWebUser;

// "Usuario web telemetría": the web user of the clients window's current client (the Client
// preset). A client without one opens on a new record with its defaults; a stored one keeps its
// name and may change its password or be deleted. The rules are TelemetryWebUser's; the
// connection to the web-users database (ConexionWebTelemetria) is the window's own.
class TFUsuarioWebTelemetria : public QDialog {
    Q_OBJECT
public:
    explicit TFUsuarioWebTelemetria(Session &s, QWidget *parent = nullptr);
    ~TFUsuarioWebTelemetria() override;

    void open(const OpenRequest &request);
    // Connects and reads the client's user; false (after the error message) when the server
    // cannot be reached, and the window shows no user.
    bool prepare(const QString &cliente);
    TelemetryWebUser *user() { return user_.get(); }
    bool editing() const { return editing_; }

    QLineEdit *EditUsuario = nullptr, *EditPass = nullptr;
    QToolButton *NavEdit = nullptr, *NavDelete = nullptr, *NavPost = nullptr, *NavCancel = nullptr;
    QPushButton *Cerrar = nullptr;

private:
    void display(bool editing);
    void post();
    void cancel();
    void remove();

    Session &s_;
    std::unique_ptr<Database> web_;
    std::unique_ptr<TelemetryWebUser> user_;
    bool editing_ = false;
};

} // namespace telemetry
} // namespace ravelmon
