#pragma once

#include <QDialog>
#include <memory>

#include "service/planning.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace service {

// The events of one day: a list over the detail of the selected event. Made for each opening
// by the planning or the window that asks; it frees itself when closed.
class DayEventsWindow : public QDialog {
    Q_OBJECT
public:
    ~DayEventsWindow() override;
    void open(const OpenRequest &request);
    DayEvents &logic() { return *logic_; }

    QLabel *LabelDia = nullptr, *LabelSujeto = nullptr;
    DbGrid *Lista = nullptr;
    QLineEdit *EditFecha = nullptr, *EditHora = nullptr, *EditBreve = nullptr, *EditTelefono = nullptr;
    QComboBox *ComboTipo = nullptr;
    QPlainTextEdit *MemoAplia = nullptr;
    QCheckBox *CheckAviso = nullptr, *CheckSMS = nullptr, *CheckAlarma = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BotonCerrar = nullptr;

protected:
    DayEventsWindow(Session &s, const WindowRegistry *windows, PlanningSubject subject, const QString &code,
                    const QString &heading, QWidget *parent);
    void done(int result) override;
    QWidget *detail() const { return detail_; }
    DataBinder &binder() { return *binder_; }

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<DayEvents> logic_;

private:
    DataBinder *binder_ = nullptr;
    QWidget *detail_ = nullptr;
};

// The day of the general planning: every event, with the client, machine and employee each
// belongs to.
class TFEventos : public DayEventsWindow {
    Q_OBJECT
public:
    TFEventos(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);

    QLineEdit *EditLocal = nullptr, *EditMaquina = nullptr;
    QToolButton *LupaLocal = nullptr, *LupaMaquina = nullptr;
    QComboBox *ComboOperario = nullptr;
    QLabel *LabelLocal = nullptr, *LabelModelo = nullptr, *LabelPermiso = nullptr, *LabelGuia = nullptr;

private:
    void showLookups();
    void openSearch(const QString &window, int mode, const QString &field);
};

// The day of one client (modes 0, 1, 2: preset::Client), machine (3: preset::Machine) or
// employee (4: preset::Code).
class TFEventos2 : public DayEventsWindow {
    Q_OBJECT
public:
    TFEventos2(Session &s, const WindowRegistry *windows, const OpenRequest &request, QWidget *parent = nullptr);
};

} // namespace service
} // namespace ravelmon
