#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <optional>

#include "parties/location_map.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace ravelmon {
class Session;
class WindowRegistry;
struct OpenRequest;
namespace parties {

// The map itself: drawn from a map address's zoom, centre and points, on a latitude and
// longitude grid, with each point a marker and its label as plain text. No tiles, no web.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MapCanvas(QWidget *parent = nullptr);
    void setAddress(const QString &address);
    const QString &address() const { return address_; }
    const std::optional<MapView> &view() const { return view_; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString address_;
    std::optional<MapView> view_;
};

// "Localización Clientes": clients with a position, or where a collection was taken (mode 2),
// on the map. Made for each opening; frees itself when closed.
class TFLocalizacion : public QDialog {
    Q_OBJECT
public:
    TFLocalizacion(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFLocalizacion() override;

    // Mode 0: the client of preset::Client; mode 2: the collections of preset::Date at
    // preset::Time, for the client of preset::Client.
    void open(const OpenRequest &request);
    void prepare(const OpenRequest &request);
    // What the start does, 50 ms after the window shows.
    void start();

    // "Actualizar mapa"; "Borrar ubicación del cliente".
    void actualizarMapa();
    void borrarUbicacion();

    MapCanvas *Mapa = nullptr;
    QRadioButton *RadioTodos = nullptr, *RadioCliente = nullptr;
    QLineEdit *EditCliente = nullptr;
    QToolButton *LupaCliente = nullptr;
    QPushButton *BActualizar = nullptr, *BBorrar = nullptr, *BNavegador = nullptr, *BCerrar = nullptr;

private:
    Session &s_;
    const WindowRegistry *windows_;
    LocationMap map_;
    int mode_ = 0;
    QDate fecha_;
    QTime hora_;
};

} // namespace parties
} // namespace ravelmon
