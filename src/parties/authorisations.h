#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

// The three ways the authorisations window is opened.
enum class AuthorisationsMode {
    Client = 1,         // from the client's authorisation field: keep the client's authorisations
    ClientMachine = 2,  // from the clients window's machines page: assign to its current machine
    Machine = 3,        // from the machine window: assign to its machine
};

// The authorisations of one establishment (table `Id`) and their handing to a machine.
//
// Who calls it: the authorisations window, on the client and machine its opener names.
// What it writes: rows of `Id` through its dataset; assigning and withdrawing write the
// authorisation and the machine's `Autorizacion` and `Vto` in one transaction, and then tell
// `machineStored` which machine changed, so the machine tables of open windows follow.
class Authorisations {
public:
    // `cliente` is the establishment whose authorisations are kept (in the machine mode, the
    // client that holds the machine); `maquina` the machine to assign to ("" when none).
    Authorisations(Session &s, AuthorisationsMode mode, QString cliente, QString maquina);
    ~Authorisations();

    Dataset &TId() { return *id_; }
    // The machine the current authorisation is assigned to (empty when it is free).
    Dataset &TMaquina() { return *maquina_; }

    AuthorisationsMode mode() const { return mode_; }
    const QString &cliente() const { return cliente_; }
    const QString &maquina() const { return maquina_code_; }
    QString title() const;
    // Assigning is offered only when the window was opened for a machine.
    bool assignOffered() const { return mode_ != AuthorisationsMode::Client; }
    // A user who may only browse the opener's records (clients or machines) may only browse here.
    bool browseOnly() const { return browseOnly_; }
    // The holding client's name.
    QString nombreCliente() const;
    // "Retirar Autorización" applies only to an authorisation with a machine.
    bool withdrawAllowed() const;

    void open();
    void close();

    // "Asignar Autorización": the checks, the question, then the writes. False when it stopped.
    bool assign();
    // "Retirar Autorización": frees the machine the current authorisation names.
    bool withdraw();

    // Told after each machine row this class wrote, with the fields it wrote.
    std::function<void(const QString &maquina, const QStringList &fields)> machineStored;

private:
    void onNew(Dataset &d);
    void beforePost(Dataset &d);
    void beforeDelete(Dataset &d);
    bool currentAvailable() const;

    Session &s_;
    AuthorisationsMode mode_;
    QString cliente_, maquina_code_;
    std::unique_ptr<Dataset> id_, maquina_;
    bool browseOnly_ = false;
};

} // namespace parties
} // namespace ravelmon
