#pragma once

#include <QDialog>
#include <functional>

#include "shell/due_date_warnings.h"

class QSpinBox;
class QTableWidget;

namespace ravelmon {
class Session;
namespace shell {

// "Aviso de próximos vencimientos": the four lists, with days fields that re-read them.
class TFAlarmas : public QDialog {
    Q_OBJECT
public:
    explicit TFAlarmas(Session &s, QWidget *parent = nullptr);

    // Reads the four lists with the company's horizons; false after a database error (shown).
    bool load();
    bool hasAnything() const;

    int rowCount(int group) const;   // 0 machines, 1 clients, 2 authorisations, 3 events
    QTableWidget *grid(int group) const { return grids_[group]; }
    QSpinBox *diasMaquinas() const { return diasMaquinas_; }
    QSpinBox *diasClientes() const { return diasClientes_; }

    // Opens the general planning window; set by whoever wires the windows.
    std::function<void()> openPlanning;

private:
    bool reloadMachines();
    bool reloadClients();
    bool reloadEvents();
    bool guardedRead(const std::function<void()> &read);

    Session &s_;
    DueDateWarnings logic_;
    QTableWidget *grids_[4] = {};
    QSpinBox *diasMaquinas_ = nullptr;
    QSpinBox *diasClientes_ = nullptr;
    bool loading_ = false;
    bool errorShown_ = false;
};

// The start-up's step: reads the lists and shows the window modally only when something is
// due. False when the lists could not be read (the error has been shown); the start-up goes on.
bool showDueDateWarnings(Session &s, QWidget *parent);
// The menu's "   Próximos vencimientos": the window, even when nothing is due.
void openDueDateWarnings(Session &s, QWidget *parent);

} // namespace shell
} // namespace ravelmon
