#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ravelmon {
struct OpenRequest;
class Dataset;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
}

namespace ravelmon::machines {

class HopperMovements;

// "Control de movimientos de Hopper ": the hopper ledger of one machine, with the new movement,
// its save (closing the ledger at a hopper check), the deletions and the closings total.
class TFHopper : public QDialog {
    Q_OBJECT
public:
    // `maquinas` is positioned on the machine; the window reads and updates that record.
    TFHopper(Session &s, Dataset &maquinas, QWidget *parent = nullptr);
    ~TFHopper() override;

    // Shows the window modally (the machine is the one `maquinas` is on).
    void open(const OpenRequest &request);

    HopperMovements &movements() { return *movements_; }
    DbGrid *grid() const { return grid_; }
    QPushButton *button(const QString &objectName) const;
    // "Imprimir": the balance recomputed, then the ledger previewed (nothing when it is empty).
    void print();

    // Row colours of the ledger: closings red, version regularisations green, hopper
    // regularisations blue (invalid for the others).
    static QColor rowColour(const QString &concepto);

protected:
    void done(int r) override;

private:
    void build();
    void updateState();
    void showTotals();
    void showRowDetail();

    Session &s_;
    Dataset &maquinas_;
    std::unique_ptr<HopperMovements> movements_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
    DataBinder *binder_ = nullptr, *shownBinder_ = nullptr;
    QComboBox *concepto_ = nullptr;
    QLineEdit *maquina_ = nullptr, *cliente_ = nullptr, *suma_ = nullptr;
    QPushButton *nuevo_ = nullptr, *grabar_ = nullptr, *cancelar_ = nullptr, *imprimir_ = nullptr,
                *borrarTodos_ = nullptr, *cerrar_ = nullptr;
};

// What the registry's "TFHopper" does: shows the ledger window modally for the machine of
// preset::Machine. When `maquinas` is the machine window's table on that machine it is used, so
// that window sees the new hopper at once; otherwise the window reads the machine from a table
// of its own.
void openHopperWindow(Session &s, Dataset *maquinas, const OpenRequest &request);

} // namespace ravelmon::machines
