#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QMenu;

namespace ravelmon {
class WindowRegistry;
struct OpenRequest;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
namespace parties {

class ClientsHub;
class LedgerPanel;
enum class AgendaDate;
enum class CollectionField;

// "Mantenimiento de Clientes": the establishments and most of their business. One instance
// lives for the run; each opening shows it modally and closing only hides it.
class TFClientes : public QDialog {
    Q_OBJECT
public:
    TFClientes(Session &s, ClientsHub &hub, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFClientes() override;

    // Prepares the window for an opening (tables, mode, rights; mode 7 shows the client of
    // preset::Client); `open` also shows it modally and closes its tables afterwards.
    void prepare(const OpenRequest &request);
    void open(const OpenRequest &request);
    // Closes every table it opened (what closing the window does).
    void finish();


    ClientsHub &hub() { return hub_; }
    QTabWidget *pages() const { return pages_; }
    DbNavigator *navigator() const { return Navega1; }
    LedgerPanel *ledgerPanel(int kind) const { return ledgerPanels_[size_t(kind)]; }
    QString carpetaDocumentos() const { return carpetaDocumentos_; }

    // Controls other windows and tests reach by name.
    QLineEdit *EditCodigo = nullptr;
    QLineEdit *EditNomLocal = nullptr;
    QComboBox *ComboTipo = nullptr;
    DbNavigator *Navega1 = nullptr;
    QToolButton *LupaClientes = nullptr, *BotonMapa = nullptr, *BtPlaning = nullptr, *BBoletines = nullptr;
    QPushButton *BotonAyuda = nullptr, *BImpresora = nullptr, *BtnTipoLocal = nullptr, *BotonCerrar = nullptr;
    std::array<QToolButton *, 4> BotonesDocumentos{};
    QCheckBox *VerInactivos = nullptr;
    QPushButton *BtnActualizaComercial = nullptr, *BtnActualizaZona = nullptr, *BtnActualizaRecaudador = nullptr;
    QPushButton *BtnSubCuentas = nullptr;
    QPushButton *BConsultarFactura = nullptr, *BConsultarFacturaVaria = nullptr;
    // Agenda page: the labels button, the thirty labels and edits (index 0 for T1).
    QPushButton *BtnEtiquetasAgenda = nullptr;
    std::array<QLabel *, 30> EtiquetasAgenda{};
    std::array<QWidget *, 30> CamposAgenda{};
    // The icons that turn a date into a planning event: agenda dates 1 to 5, contract, authorisation.
    std::array<QAction *, 7> IconosPlanning{};

    // The document menu of a button (0 Word, 1 Excel, 2 Pdf, 3 Jpg), rebuilt as the mouse enters it.
    QMenu *documentMenu(int kind) const { return documentMenus_[size_t(kind)]; }
    void rebuildDocumentMenu(int kind);

signals:
    // An opening has been prepared (client located, page chosen): the pages other parts bring
    // act on the mode and presets they know (mode 7 draws the client's chart).
    void opened(int mode, const QVariantMap &presets);

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTop();
    QWidget *buildGeneral();
    QWidget *buildInvoices();
    QWidget *buildLedgerPage(const QList<int> &kinds);
    QWidget *buildAgenda();
    void showAgendaLabels();
    QAction *addPlanningIcon(QLineEdit *edit, AgendaDate kind, const QString &field, bool agendaRow);
    void fillLookups();
    void applyRights();
    void clientMoved();
    void stateChanged();
    void pageChanged(int page);
    void openWindow(const QString &name, int mode, const QVariantMap &presets = {});
    void massUpdate(CollectionField field);
    void printImage();
    void openClientSearch();
    // The holder search for the invoice holder or the establishment's (a HolderPick).
    void openHolderSearch(int to);

    Session &s_;
    ClientsHub &hub_;
    const WindowRegistry *windows_;
    DataBinder *binder_ = nullptr;
    DataBinder *agendaBinder_ = nullptr;
    QTabWidget *pages_ = nullptr;
    std::array<QWidget *, 10> pageWidgets_{};
    std::array<LedgerPanel *, 5> ledgerPanels_{};
    std::array<QMenu *, 4> documentMenus_{};
    QList<QComboBox *> empleadoCombos_;
    QComboBox *comboZona_ = nullptr, *comboEmpresa_ = nullptr;
    QLineEdit *editH_ = nullptr;
    DbGrid *gridFacturas_ = nullptr, *gridFacturasVarias_ = nullptr;
    DbNavigator *navFacturas_ = nullptr, *navFacturasVarias_ = nullptr;
    QString carpetaDocumentos_;
    QString lastCodigo_;
    bool showing_ = false;
};

} // namespace parties
} // namespace ravelmon
