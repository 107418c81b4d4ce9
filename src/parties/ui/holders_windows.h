#pragma once

#include <QDialog>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
struct OpenRequest;
namespace parties {

class HolderHistoryHub;
class HoldersHub;

// "Mantenimiento de Titulares": made for each opening, freed when closed. Whoever opens it,
// the holders process's access test runs first.
class TFTitulares : public QDialog {
    Q_OBJECT
public:
    TFTitulares(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFTitulares() override;

    void open(const OpenRequest &request);
    // The showing's steps without the modal loop; false when the access test refused.
    bool prepare();

    HoldersHub &hub() { return *hub_; }
    DbNavigator *Navi = nullptr;
    QToolButton *LupaTitu = nullptr;
    QPushButton *BtnWord = nullptr, *BtnExcel = nullptr, *BotonCerrar = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<HoldersHub> hub_;
    DataBinder *binder_ = nullptr;
};

// "Histórico de Titulares" of the clients window's current client.
class TFHistoTitu : public QDialog {
    Q_OBJECT
public:
    TFHistoTitu(Session &s, Dataset &clientes, QWidget *parent = nullptr);
    ~TFHistoTitu() override;

    void open(const OpenRequest &request);
    void prepare();

    HolderHistoryHub &hub() { return *hub_; }
    DbNavigator *Navegador = nullptr;
    DbGrid *Grid = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    Dataset &clientes_;
    std::unique_ptr<HolderHistoryHub> hub_;
    DataBinder *binder_ = nullptr;
};

// "Listados de Titulares": the holders in an order, or one client's history of holders.
class TFSelTitulares : public QDialog {
    Q_OBJECT
public:
    TFSelTitulares(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelTitulares() override;

    void open(const OpenRequest &request);
    // "&Pantalla" (0) and "&Imprimir" (1).
    void run(int tag);

    QButtonGroup *RadioOrden = nullptr;
    QLineEdit *EditLocal = nullptr;
    QToolButton *LupaLocal = nullptr;
    QPushButton *Pantalla = nullptr, *Imprimir = nullptr, *BotonCerrar = nullptr;

private:
    void clearOrder();
    Session &s_;
    const WindowRegistry *windows_;
};

} // namespace parties
} // namespace ravelmon
