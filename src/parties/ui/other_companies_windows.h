#pragma once

#include <QDialog>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class DbNavigator;
class Session;
class WindowRegistry;
struct OpenRequest;
namespace parties {

class OtherCompaniesHub;

// The agenda of other companies: firms with their labels and title as the user named them.
// Made for each opening; closing drops an edit in progress and frees it.
class TFEmpresasVarias : public QDialog {
    Q_OBJECT
public:
    TFEmpresasVarias(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFEmpresasVarias() override;

    void open(const OpenRequest &request);
    // The showing's steps without the modal loop (tests).
    void prepare();

    OtherCompaniesHub &hub() { return *hub_; }
    // Label n (1 to 26; 31 the title), which a double click lets the user rename.
    QLabel *label(int n) const;
    void renameLabel(int n);

    QLabel *Titulo = nullptr;
    DbNavigator *Navegador = nullptr;
    QComboBox *ComboTipo = nullptr;
    QToolButton *BtnTipos = nullptr, *BtnBuscar = nullptr;
    QPushButton *BImprimir = nullptr, *BotonCerrar = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void showLabels();
    void stateChanged();
    void fillTipos();
    void openWindow(const QString &name, OpenRequest request);

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<OtherCompaniesHub> hub_;
    DataBinder *binder_ = nullptr;
    std::array<QLabel *, 26> labels_{};
};

// "Mantenimiento de Tipos": the types of the agenda of other companies.
class TFTiposEmpreVarias : public QDialog {
    Q_OBJECT
public:
    explicit TFTiposEmpreVarias(Session &s, QWidget *parent = nullptr);
    ~TFTiposEmpreVarias() override;
    void open(const OpenRequest &request);
    void prepare();

    Dataset &types() { return *tipos_; }
    QComboBox *Selector = nullptr;
    QLineEdit *EditTipo = nullptr;
    DbNavigator *Navegador = nullptr;

protected:
    void done(int result) override;

private:
    void fillSelector();
    Session &s_;
    std::unique_ptr<Dataset> tipos_;
    DataBinder *binder_ = nullptr;
};

} // namespace parties
} // namespace ravelmon
