#pragma once

#include <QDate>
#include <QDialog>
#include <QVariantMap>
#include <functional>
#include <vector>

class QSpinBox;
class QTableWidget;
class QGroupBox;

namespace ravelmon {
class Session;
namespace shell {

// What falls due soon: machines (permit, counter inspection, installation authorisation),
// clients (their single authorisation), authorisations of the several-per-client system, and
// today's planned events marked to be shown. It only reads.
class DueDateWarnings {
public:
    using Rows = std::vector<QVariantMap>;

    explicit DueDateWarnings(Session &s) : s_(s) {}

    // Days ahead from the current company record: Clock1 for machines, Clock2 for clients and
    // authorisations; an empty one counts as 15 days, and both stay within 1..1000.
    struct Horizons { int machineDays = 15; int clientDays = 15; };
    Horizons horizons();

    // Each reads its rows now; a database error is thrown as DbError. Dates come as QDate.
    Rows machines(int days);         // Codigo, Modelo, Guia, Permiso, ConFProxima, VtoPermiso, Vto
    Rows clients(int days);          // Codigo, Local, FVto
    Rows authorisations(int days);   // Local, Local_1 (the client's name), Id, Vto
    Rows todaysEvents();             // Hora, Tipo, Breve

private:
    Rows read(const QString &sql, const QDate &param, const QStringList &dateFields);
    Session &s_;
};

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
