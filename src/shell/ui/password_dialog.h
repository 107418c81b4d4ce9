#pragma once

#include <QDialog>
#include <optional>

#include "platform/save_settle.h"
#include "shell/startup.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class Session;
namespace shell {

// "Control de Usuario": user name, password, look and background.
class TFPassword : public QDialog {
    Q_OBJECT
public:
    TFPassword(Session &s, QWidget *parent = nullptr);

    // Shows the dialog modally; nothing when it was abandoned (Cancelar or closed).
    std::optional<LoginInput> ask();

    QLineEdit *EditUsuario;
    QLineEdit *Edit2;
    QComboBox *EditLista;
    QComboBox *CBFondo;
    QPushButton *BotonSi;
    QPushButton *BotonAnular;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void userLeft();
    Session &s_;
    QGroupBox *sample_ = nullptr;
    bool accepted_ = false;
};

// A new database has no users: asks for the first one (name, password twice).
class FirstUserDialog : public QDialog {
    Q_OBJECT
public:
    FirstUserDialog(Session &s, QWidget *parent = nullptr);
    // True when a user was created.
    bool run();

private:
    Session &s_;
    QLineEdit *name_, *pass_, *pass2_;
    SaveSettle settle_;   // the user sent, should its commit go unanswered
};

} // namespace shell
} // namespace ravelmon
