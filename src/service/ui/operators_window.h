#pragma once

#include <QDialog>
#include <memory>

#include "service/operators.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbNavigator;
class Session;
class WindowRegistry;
namespace service {

// "Mantenimiento de Operarios": the operator's staff. Made for each opening; it frees itself
// when closed. Its current employee's code (`EditCodigo`) is what the operator planning opens on.
class TFOperarios : public QDialog {
    Q_OBJECT
public:
    TFOperarios(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFOperarios() override;

    // Shows the window modally; it deletes itself afterwards.
    void open(const OpenRequest &request);

    Operators &logic() { return *logic_; }

    QComboBox *ComboFuncion = nullptr;
    QLineEdit *EditCodigo = nullptr;
    QComboBox *ComboCodigos = nullptr;   // the code's drop-down list
    DbNavigator *Navega = nullptr;
    QPushButton *BotonPlanning = nullptr, *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    void fillCodes();

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<Operators> logic_;
    DataBinder *binder_ = nullptr;
};

} // namespace service
} // namespace ravelmon
