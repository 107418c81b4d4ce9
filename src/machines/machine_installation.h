#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "platform/money.h"
#include "platform/save_settle.h"

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::machines {

// The names the history gives the warehouse and the scrapyard (their codes: Almacen and
// Desguace of machine_record.h).
namespace place {
inline const QString AlmacenNombre = QStringLiteral("ALMACEN");
inline const QString DesguaceNombre = QStringLiteral("DESGUACE");
} // namespace place

// The installation dialog's three modes: install at a client, withdraw to the warehouse or to
// the scrapyard.
enum class InstallMode { Cliente = 0, Almacen = 1, Desguace = 2 };

// One check box of the installation options.
struct OptionBox {
    bool checked = true;
    bool enabled = true;
    bool operator==(const OptionBox &) const = default;
};

// The options offered for a machine, with the pending amounts shown beside them.
struct InstallOptions {
    OptionBox saldoVales;    // voucher balance to the origin client
    OptionBox saldoVales2{false, true};   // voucher balance to another machine
    OptionBox saldoTasas;    // pending tax to the origin client
    OptionBox borrarVales;   // delete the machine's voucher history
    OptionBox borrarHopper;  // delete the machine's hopper history
    Money pendienteVales;
    Money pendienteTasas;
};

// The option states for a machine of type `tipo` that is now at `origen` (in the withdrawal
// modes the origin always counts as an ordinary client), with its pending amounts.
InstallOptions optionStates(InstallMode mode, const QString &tipo, const QString &origen, Money pendienteVales,
                            Money pendienteTasas);

// The collection data proposed for an installation.
struct InstallDefaults {
    QString margen = QStringLiteral("0");
    QString importeTasa = QStringLiteral("0");
    QString tipoTasa;          // empty: no item of the combo chosen
};

// What the dialog shows for one operation: its title, where the machine comes from and goes to,
// the options offered and, for an installation, the collection data proposed.
struct InstallSheet {
    QString titulo;
    QString origen;            // "Origen:   " + code + " " + name
    QString destino;           // "Destino: " + code + " " + name
    QString codOrigen;         // the client the machine leaves
    bool conVales = false;     // a machine with exit counter, hopper and load vouchers
    InstallOptions options;
    InstallDefaults defaults;
};

// What the user chose in the dialog.
struct InstallChoices {
    QDate fecha;                    // installation date (the withdrawal's hopper reset date)
    QString margen = QStringLiteral("0");
    QString importeTasa = QStringLiteral("0");
    QString tipoTasa;
    Money cargaInicial;
    Money valeRecuperar;
    bool saldoVales = false;
    bool saldoVales2 = false;
    bool saldoTasas = false;
    bool borrarVales = false;
    bool borrarHopper = false;
    QString maquinaDestino;         // for saldoVales2
    // Corrections typed into the machine's own fields (VtoPermiso, Vto, Activo, Entrada1,
    // Salida1); they are stored with the installation.
    QVariantMap correcciones;
};

// Installing a machine at a client and withdrawing it to the warehouse or the scrapyard: the
// moves of its pending voucher and tax balances, its hopper, its history row and its
// authorisation. Every question is asked and every typed value checked before the first write;
// each installation and each withdrawal is then written in one transaction, and its warnings
// are shown after the commit. The same move asked again after a commit that went unanswered is
// found stored (its history row of that day, or the machine, at the place it was sent to,
// whatever another workstation changed in them since) and not written a second time: that is
// said, with what another workstation changed since, or, with other choices made since, what is
// chosen otherwise is named. Another workstation's move of the machine that day stands as it is.
class MachineInstallation {
public:
    // `maquinas`, when given, is the table the dialog shows the machine from; it follows the
    // stored values.
    explicit MachineInstallation(Session &s, Dataset *maquinas = nullptr);

    InstallOptions options(InstallMode mode, const QString &maquina) const;
    InstallDefaults defaults(const QString &maquina, const QString &cliente) const;
    // Everything the dialog shows for `maquina`; `cliente` is the destination of an
    // installation, or the client a withdrawal takes the machine from.
    InstallSheet sheet(InstallMode mode, const QString &maquina, const QString &cliente) const;

    // Installs `maquina` at `cliente`. Returns false when it stopped before writing anything.
    bool install(const QString &maquina, const QString &cliente, const InstallChoices &c);
    // The last installation or withdrawal moved a machine with a telemetry board whose location
    // on the server is due (a machine sent to the scrapyard stays where the server has it).
    bool actualizarTelemetria() const { return actualizarTelemetria_; }

    // Withdraws `maquina` from the client it is at to the warehouse or the scrapyard, dated today,
    // with the corrections typed into its own fields. Returns false when it stopped before
    // writing anything.
    bool withdraw(InstallMode mode, const QString &maquina, const InstallChoices &c);

    static constexpr const char *NoDestino =
        "Debe seleccionar una máquina para el traspaso del saldo pendiente de Vales de carga.";
    static constexpr const char *Duplicada = "Se ha duplicado la instalación de la Máquina, revise su historial ";
    static constexpr const char *DestinoConSaldo =
        "La máquina de destino tiene saldo pendiente de vales de carga.\n"
        "¿Desea añadir el saldo pendiente de la máquina actual a la máquina destino?";
    static constexpr const char *DestinoSinSaldo =
        "La máquina de destino tiene movimientos de vales de carga, pero saldo cero.\n"
        "¿Desea eliminar los movimientos de dicha máquina?";

private:
    struct Machine;
    struct Transfer;
    Machine readMachine(const QString &codigo) const;
    static Machine corrected(Machine m, const QVariantMap &correcciones);
    // After a commit that went unanswered, the same move (`typed`) found stored: said once when
    // `c` is as it was sent (true), refused naming what is chosen otherwise (UserError); another
    // workstation's move found in its place is refused naming it (UserError).
    bool storedBefore(InstallMode mode, const QString &maquina, const QVariantMap &typed, const InstallChoices &c);
    bool prepare(const Machine &m, const InstallChoices &c, bool checkCollectionData, Transfer &t);
    void writeTransfer(const Machine &m, const Transfer &t);
    void newHopper(const Machine &m, const QString &destino, const InstallChoices &c);
    void moveVouchers(const Machine &m, const QString &origen, const InstallChoices &c);
    void moveTax(const Machine &m, const QString &origen, const InstallChoices &c);
    void lockMove(const Machine &m, const Transfer &t);
    void resetHopper(const Machine &m, const QDate &fecha);
    bool writeHistory(const Machine &m, const QDate &fecha, const QString &destino, const QString &destinoNombre,
                      const QString &origen, const QString &origenNombre);
    void freeAuthorisation(const Machine &m);
    // Before the commit: the move's history row when it wrote one, else the machine's row.
    void markMove(const Machine &m, const QDate &fecha, bool historia);
    // After it: the warning of a history row left as it was, and the telemetry due.
    std::function<void()> afterMove(bool historia, bool telemetria);

    Session &s_;
    Dataset *maquinas_;
    bool actualizarTelemetria_ = false;
    SaveSettle settle_;
};

} // namespace ravelmon::machines
