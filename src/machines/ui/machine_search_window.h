#pragma once

#include <memory>

#include "machines/machine_search.h"
#include "platform/ui/search_dialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;

namespace ravelmon {
class DbGrid;
class WindowRegistry;
}

namespace ravelmon::machines {

// "Selección de Máquina": the machine search (`TFBuscaMaquinas`, kept for the whole run) and
// its destination variant (`TFBuscaDestino`, made for each opening: warehouse and origin
// only, three orders, no IMEI nor visibility boxes). The opener's presets choose the list:
// `OnlyClient` (with `FixedOrder` for a list that stays that client's), or `Origin` and
// `Machine` for the destination. Opened in mode 0 with `Client` (the clients window's install
// button), its pick opens the installation at that client.
class TFBuscaMaquinas : public SearchDialog {
    Q_OBJECT
public:
    TFBuscaMaquinas(Session &s, const WindowRegistry *windows, bool destination, QWidget *parent = nullptr);
    ~TFBuscaMaquinas() override;

    void open(const OpenRequest &request);
    MachineSearch &search() { return *search_; }

    QButtonGroup *orders = nullptr;
    QGroupBox *CheckModelo = nullptr, *CheckCliente = nullptr, *CheckTipo = nullptr;
    QComboBox *comboModelo = nullptr, *EditTipo = nullptr;
    QLineEdit *EditModelo = nullptr, *EditLocal = nullptr, *EditSerie = nullptr, *EditImei = nullptr;
    QCheckBox *VerAlmacen = nullptr, *VerDesguace = nullptr;
    DbGrid *grid = nullptr;

protected:
    QVariantMap currentPick() override;
    bool incrementalSearch(const QString &typed) override;
    void done(int result) override;

private:
    void orderChosen(int order);
    void visibilityChanged();
    // A filter group ticked: the other groups unticked, the boxes as at the start and locked.
    void filterGroupTicked(QGroupBox *group);
    void filterGroupUnticked();
    void lockVisibility(bool locked);
    void openClientSearch();
    void openInstallation(const QString &maquina, const QString &cliente);

    const WindowRegistry *windows_;
    bool destination_;
    std::unique_ptr<MachineSearch> search_;
};

} // namespace ravelmon::machines
