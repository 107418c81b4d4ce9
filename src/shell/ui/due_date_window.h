#pragma once

#include <QDialog>
#include <functional>

#include "shell/due_date_warnings.h"
#include "platform/ui/whole_spin_box.h"

class QPushButton;
class QTableWidget;

namespace ravelmon {
struct OpenRequest;
class WindowRegistry;
class Session;
namespace shell {

// "Aviso de próximos vencimientos": the four lists, with days fields that re-read them.
class TFAlarmas : public QDialog {
    Q_OBJECT
public:
    // "Planning" opens the general planning through `windows` (disabled while it is not there).
    explicit TFAlarmas(Session &s, const WindowRegistry *windows = nullptr, QWidget *parent = nullptr);

    // The menu's opening: the lists, then the window modally even when nothing is due.
    void open(const OpenRequest &request);

    // Reads the four lists with the company's horizons; false after a database error (shown).
    bool load();
    bool hasAnything() const;

    int rowCount(int group) const;   // 0 machines, 1 clients, 2 authorisations, 3 events
    QTableWidget *grid(int group) const { return grids_[group]; }
    WholeSpinBox *diasMaquinas() const { return diasMaquinas_; }
    WholeSpinBox *diasClientes() const { return diasClientes_; }

    QPushButton *planningButton() const { return planning_; }

private:
    bool reloadMachines();
    bool reloadClients();
    bool reloadEvents();
    bool guardedRead(const std::function<void()> &read);

    Session &s_;
    const WindowRegistry *windows_;
    DueDateWarnings logic_;
    QPushButton *planning_ = nullptr;
    QTableWidget *grids_[4] = {};
    WholeSpinBox *diasMaquinas_ = nullptr;
    WholeSpinBox *diasClientes_ = nullptr;
    bool loading_ = false;
    bool errorShown_ = false;
};

// The start-up's step: reads the lists and shows the window modally only when something is
// due. False when the lists could not be read (the error has been shown); the start-up goes on.
bool showDueDateWarnings(Session &s, QWidget *parent, const WindowRegistry *windows = nullptr);

} // namespace shell
} // namespace ravelmon
