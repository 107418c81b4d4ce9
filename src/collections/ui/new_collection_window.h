#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace ravelmon {
class DataBinder;
class DbGrid;
class MoneyEdit;
class Session;
class WindowRegistry;
struct OpenRequest;
namespace parties {
class ClientsHub;
}
namespace telemetry {
class ServerStateBar;
class ServerWait;
} // namespace telemetry

namespace collections {

class NewCollectionEntry;

// "Nueva Recaudación": one collection after another for the clients window's current client.
// The rules are NewCollectionEntry's; this window shows its state and forwards the user's acts.
// The GPRS button reads the server off the interface thread (telemetry::ServerWait): the window
// paints and answers, its line says it waits and offers "Cancelar", and closing gives the
// wait up.
class TFNuevaRec : public QDialog {
    Q_OBJECT
public:
    TFNuevaRec(Session &s, parties::ClientsHub &hub, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFNuevaRec() override;

    // Takes the collection date and time the clients window set (preset::Date, preset::Time)
    // and shows the window modally.
    void open(const OpenRequest &request);

    NewCollectionEntry &entry() { return *entry_; }
    telemetry::ServerWait &serverWait() { return *wait_; }

    QPushButton *BotonSelec = nullptr, *BotonGrabar = nullptr, *BotonCancelar = nullptr;
    QPushButton *BotonArqueo = nullptr, *BotonCerrar = nullptr;
    QToolButton *BotonGprs = nullptr;
    QLineEdit *EditHora = nullptr, *EditEntrada = nullptr, *EditSalida = nullptr, *EditBruto = nullptr, *EditTasas = nullptr;
    std::array<QLineEdit *, 3> EditJ{};
    MoneyEdit *EditDevolucion = nullptr;
    QCheckBox *RedondeoTasas = nullptr;
    QWidget *PanelB = nullptr;
    std::array<QWidget *, 3> PanelJ{};

    telemetry::ServerStateBar *EstadoServidor = nullptr;

protected:
    void done(int r) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showState();
    // Runs a user act through the rules; a pick or a fetch also puts the cursor where the rules say.
    void act(const std::function<void()> &handler, bool placeFocus = false);

    Session &s_;
    parties::ClientsHub &hub_;
    std::unique_ptr<NewCollectionEntry> entry_;
    std::unique_ptr<telemetry::ServerWait> wait_;   // before the connection it reads through goes
    DataBinder *binder_ = nullptr;
    DbGrid *grid_ = nullptr;
    QLineEdit *fechaShown_ = nullptr;
    QLabel *maquinaShown_ = nullptr, *entrada1_ = nullptr, *salida1_ = nullptr;
    std::array<QLabel *, 3> jCaption_{}, jLast_{};
    QLabel *jackCaption_ = nullptr, *jackAmount_ = nullptr, *devolCaption_ = nullptr;
    QWidget *jHost_ = nullptr;
    QString horaTyped_;
    QDate fecha_;
};

} // namespace collections
} // namespace ravelmon
