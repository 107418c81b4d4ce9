#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QComboBox;

namespace ravelmon {
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace parties {
class TFClientes;
}

namespace collections {

class CollectionDeletion;
class DayConsult;
class HistoryCorrections;
class HistoryRecomputations;

// The history page of the clients window and the consult panel of its collections page: the
// client's collections, the detail of one with its corrections, and the day consult. Made
// once per window by the collections plug; the rules live in HistoryCorrections and DayConsult.
class HistoryPage : public QObject {
    Q_OBJECT
public:
    HistoryPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows);
    ~HistoryPage() override;

    HistoryCorrections &rules() { return *rules_; }
    DayConsult &consult() { return *consult_; }
    CollectionDeletion &deletion() { return *deletion_; }

    // Controls tests and other windows reach by name.
    DbNavigator *Navega2 = nullptr, *Navega3 = nullptr;
    QRadioButton *VistaTodas = nullptr, *VistaUna = nullptr;
    QPushButton *BConsultaCliente = nullptr, *BVolver = nullptr;
    QToolButton *BArqueo = nullptr, *BAccesos = nullptr, *BAuxPlaca = nullptr, *BUbicacion = nullptr;
    QLineEdit *EditBruto = nullptr, *EditTasas = nullptr, *EditEmpresa = nullptr, *EditLocal = nullptr,
              *EditEntrada = nullptr, *EditSalida = nullptr, *EditTeorico = nullptr, *EditFaltas = nullptr,
              *EditDias = nullptr, *EditPlay10 = nullptr, *EditMaquina = nullptr;
    QComboBox *ComboRecaudador = nullptr;
    QLineEdit *AcumuladoBruto = nullptr, *AcumuladoEmpresa = nullptr;
    QGroupBox *PanelConsulta = nullptr;
    QLineEdit *TotalBruto = nullptr, *TotalTasas = nullptr, *TotalEmpresa = nullptr, *TotalLocal = nullptr;
    QLineEdit *ConsultaFecha = nullptr, *ConsultaHora = nullptr;
    DbGrid *GridConsulta = nullptr;

    // "Consultar Recaudación formato Cliente  " and "Volver".
    void enterConsult();
    void leaveConsult();

private:
    void buildHistory(QWidget *page);
    void buildConsult(QWidget *page);
    void refreshDetail();
    void refreshTotals();
    void stateChanged();
    void openCashCount();
    void openReadReport();
    void openNotes();
    void openLocation();

    parties::TFClientes &w_;
    Session &s_;
    const WindowRegistry &windows_;
    std::unique_ptr<HistoryCorrections> rules_;
    std::unique_ptr<HistoryRecomputations> recomputations_;
    std::unique_ptr<CollectionDeletion> deletion_;
    std::unique_ptr<DayConsult> consult_;
    DataBinder *binder_ = nullptr;
    DataBinder *consultBinder_ = nullptr;
    QPointer<QWidget> panelEntrada_;
};

} // namespace collections
} // namespace ravelmon
