#pragma once

#include <QString>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

// The data of the installation history window: the `Instala` rows of one machine or of one
// client, the machine of the selected row, and the client that machine is at now.
//
// The window is modal, so its opener's current record cannot move while it shows: the opener
// hands the code (machine or client) and the rows stay on it. Rows are corrected, inserted and
// deleted straight in `Instala`; a new row starts with the code it is listed under.
class InstallationHistory {
public:
    // Who opened the window: the clients window on its current machine (1) or its current
    // client (2), the machine window on its machine (3).
    enum Mode { ClientsMachine = 1, Client = 2, Machine = 3 };

    // `code` is a machine code in modes 1 and 3, a client code in mode 2.
    InstallationHistory(Session &s, int mode, const QString &code);
    ~InstallationHistory();

    void open();
    void close();

    int mode() const { return mode_; }
    const QString &code() const { return code_; }
    Dataset &instala() { return *instala_; }
    Dataset &maquina() { return *maquina_; }
    Dataset &cliente() { return *cliente_; }

    // "Histórico de instalaciones de Máquina  " + code + "  " + model, or
    // "Histórico de instalaciones en Cliente  " + code + "  " + establishment.
    QString title() const;
    // The history is browse-only when the opener's data is: process 101 for the clients
    // window, 201 for the machine window.
    bool browseOnly() const { return browseOnly_; }
    int navigatorMask() const;

    static constexpr const char *DeleteQuestion = "¿ Desea eliminar del histórico este registro ?";
    static constexpr const char *DuplicateRow = "Ya existe un registro de esa máquina en esa fecha";

private:
    Session &s_;
    int mode_;
    QString code_;
    bool browseOnly_ = false;
    std::unique_ptr<Dataset> instala_, maquina_, cliente_;
};

} // namespace ravelmon::machines
