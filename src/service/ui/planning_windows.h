#pragma once

#include <QDialog>
#include <QWidget>
#include <array>

#include "service/planning.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DateEdit;
struct OpenRequest;
class Session;
class WindowRegistry;
namespace service {

class PlanningCalendar;

// A year of events as twelve month calendars, the days with events coloured by their group.
// Made for each opening; it frees itself when closed.
class PlanningWindow : public QDialog {
    Q_OBJECT
public:
    ~PlanningWindow() override;
    void open(const OpenRequest &request);

    int year() const { return year_; }
    void setYear(int year);
    // Reads the marks of the shown year again.
    void loadMarks();
    // A double click on a day of a month's calendar.
    void dayActivated(const QDate &day);
    PlanningCalendar *calendar(int month) const { return calendars_[size_t(month - 1)]; }

    QLabel *LabelTitulo = nullptr;
    QGroupBox *GrupoAnyo = nullptr;
    QToolButton *BotonAnterior = nullptr, *BotonSiguiente = nullptr;
    QPushButton *BotonImprimir = nullptr, *BotonCerrar = nullptr;
    // The client planning's choices: open the day, mark collection days, mark rest days.
    QButtonGroup *Opciones = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    PlanningWindow(Session &s, const WindowRegistry *windows, PlanningSubject subject, const QString &code,
                   const QString &title, QWidget *parent);

private:
    void print();

    Session &s_;
    const WindowRegistry *windows_;
    PlanningSubject subject_;
    QString code_;
    int year_ = 0;
    std::array<PlanningCalendar *, 12> calendars_{};
};

// "PLANNING GENERAL": every event of groups 0 to 2.
class TFPlaning : public PlanningWindow {
    Q_OBJECT
public:
    TFPlaning(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
};

// "PLANNING " + the client's name: the client's events (preset::Client).
class TFPlaningCli : public PlanningWindow {
    Q_OBJECT
public:
    TFPlaningCli(Session &s, const WindowRegistry *windows, const QString &cliente, QWidget *parent = nullptr);
};

// "PLANNING " + the employee's code: the employee's events (preset::Code).
class TFPlaningResto : public PlanningWindow {
    Q_OBJECT
public:
    TFPlaningResto(Session &s, const WindowRegistry *windows, const QString &operario, QWidget *parent = nullptr);
};

// "Listados de planing": events of a period, client and employee. Mode 1 comes with the
// client (preset::Client), mode 2 with the employee (preset::Code).
class TFSelPlaning : public QDialog {
    Q_OBJECT
public:
    TFSelPlaning(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    void open(const OpenRequest &request);
    void prepare(const OpenRequest &request);
    void run(int tag);

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr;
    QToolButton *LupaLocal = nullptr;
    QComboBox *EditRecador = nullptr;
    QPushButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
    const WindowRegistry *windows_;
};

// The floating calendar: a month, an analogue clock and "Ver Planning", above the other
// windows without blocking them. Each opening shows it when hidden and hides it when shown.
class TFichaCalendario : public QWidget {
    Q_OBJECT
public:
    TFichaCalendario(Session &s, const WindowRegistry *windows, QWidget *mainWindow);
    void open(const OpenRequest &request);

    QPushButton *BotonPlanning = nullptr;

private:
    QWidget *main_;
    bool placed_ = false;
};

} // namespace service
} // namespace ravelmon
