#pragma once

#include <QDialog>
#include <array>

#include "shell/menu_entries.h"
#include "shell/user_admin.h"
#include "platform/ui/whole_spin_box.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace ravelmon {
struct OpenRequest;
class NumberEdit;
class Session;
namespace shell {

// "Mantenimiento de Usuarios": the users with their level, password and quick-access
// buttons, and the rights of each process.
class TFUsuarios : public QDialog {
    Q_OBJECT
public:
    TFUsuarios(Session &s, QWidget *parent = nullptr);
    // Shows the window modally; it deletes itself when closed.
    void open(const OpenRequest &request);
    // Closing with a user or a process right being typed asks whether to store it first.
    void done(int result) override;

    QListWidget *ListaUsuarios;
    QLineEdit *EditUsuario;
    WholeSpinBox *EditNivel;
    QLineEdit *EditPass;
    QLineEdit *EditPass2;
    QCheckBox *CheckAccesos;
    std::array<QComboBox *, QuickAccessButtons> Botones{};
    QPushButton *BotonNuevo, *BotonGrabar, *BotonBorrar;

    QTableWidget *GridProcesos;
    WholeSpinBox *EditPR, *EditEx1;
    NumberEdit *EditEx2;
    QPushButton *BotonGrabarProceso, *BotonBorrarProceso;

private:
    void loadUsers(const QString &select = {});
    void showUser(const QString &name);
    void newUser();
    void saveUser();
    void deleteUser();
    void loadRights(int select = 0);
    void showRight(int row);
    void saveRight();
    void deleteRight();
    RightRow rightForm() const;
    // The right in the form differs from the one last shown.
    bool rightBeingTyped() const { return !(rightForm() == shownRight_); }
    // Stores the right of the form; throws when the rules refuse it.
    void storeRight();
    UserData formData() const;
    // The user shown changed in the form, or a new one with something typed.
    bool userBeingTyped() const;
    // Stores the user of the form; throws when the rules refuse it.
    void storeUser();

    Session &s_;
    UserAdmin admin_;
    bool adding_ = false;
    UserData shown_;   // as the form showed it, to tell what was typed since
    RightRow shownRight_;
};

} // namespace shell
} // namespace ravelmon
