/*
 * Shows clients' positions, or where collections were taken, on a map the code draws itself inside
 * a dialog. TFLocalizacion reads the mode, client code, date and time from the open request in
 * prepare. 50 ms after the dialog shows, start runs actualizarMapa, which asks LocationMap for
 * points, turns them into a map address and passes that address to MapCanvas. MapCanvas parses the
 * address into a MapView and repaints. Its paintEvent places latitude and longitude around the
 * view's centre, then draws a labelled grid and one marker per point. The canvas keeps the raw
 * address, which is what the "Abrir en el navegador" button opens.
 */
#include "location_window.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/desktop_open.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

// ------------------------------------------------------------------ canvas

MapCanvas::MapCanvas(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(480, 360);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(236, 242, 230));
    setPalette(p);
}

void MapCanvas::setAddress(const QString &address)
{
    address_ = address;
    // The address is kept even when parseMapAddress yields no view, so the browser button can
    // still open it while the canvas shows only its background.
    view_ = parseMapAddress(address);
    update();
}

void MapCanvas::paintEvent(QPaintEvent *)
{
    if (!view_)
        return;
    const MapView &v = *view_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A web map's scale at this zoom: 256 pixels span the world's 360 degrees at zoom 0.
    const double pxPerDegree = 256.0 * std::pow(2.0, v.zoom) / 360.0;
    // A degree of latitude is stretched by 1/cos(latitude); the cosine is floored at 0.2, so the
    // stretch is at most fivefold. For example, at zoom 10 pxPerDegree is 256·1024/360 ≈ 728.2,
    // and at latitude 40° latScale is about 728.2/0.766 ≈ 950.6.
    const double latScale = pxPerDegree / std::max(0.2, std::cos(v.latCenter * M_PI / 180));
    const QPointF centre(width() / 2.0, height() / 2.0);
    auto toScreen = [&](double lat, double lon) {
        // The view's centre lands on the widget's centre. Latitude is subtracted because screen y
        // grows downward, and the mapping is linear around that centre.
        return QPointF(centre.x() + (lon - v.lonCenter) * pxPerDegree, centre.y() - (lat - v.latCenter) * latScale);
    };

    // Grid lines at a round step that leaves a few lines on screen.
    const double spanDegrees = width() / pxPerDegree;
    // The step is the power of ten at or below a fifth of the horizontal span, then widened ×5 or
    // ×2 to keep at most about ten lines. For example, with a 480 px width at zoom 10, the span is
    // about 0.659°; a fifth of it gives a step of 0.1, and 6.59 lines need no widening. The 1e-6
    // floor keeps log10 finite at zero width.
    double step = std::pow(10.0, std::floor(std::log10(std::max(spanDegrees / 5, 1e-6))));
    if (spanDegrees / step > 20)
        step *= 5;
    else if (spanDegrees / step > 10)
        step *= 2;
    p.setPen(QPen(QColor(180, 190, 175), 1));
    // The visible edges come from half the widget size in each axis. Latitude lines reuse the step
    // taken from the horizontal span.
    const double lonLeft = v.lonCenter - centre.x() / pxPerDegree, lonRight = v.lonCenter + centre.x() / pxPerDegree;
    const double latTop = v.latCenter + centre.y() / latScale, latBottom = v.latCenter - centre.y() / latScale;
    // The decimals shown follow the step: 0.1 and 0.5 give one decimal, 0.05 gives two, and steps
    // of 1 or more give none.
    const int decimals = std::max(0, int(-std::floor(std::log10(step))));
    // The first line is the smallest multiple of step at or past the left edge. Longitude labels
    // sit along the bottom edge.
    for (double lon = std::ceil(lonLeft / step) * step; lon <= lonRight; lon += step) {
        const double x = toScreen(0, lon).x();
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
        p.drawText(QPointF(x + 2, height() - 4), QString::number(lon, 'f', decimals));
    }
    // Latitude lines start at the lowest visible multiple of step, and their labels sit at the
    // left edge.
    for (double lat = std::ceil(latBottom / step) * step; lat <= latTop; lat += step) {
        const double y = toScreen(lat, 0).y();
        p.drawLine(QPointF(0, y), QPointF(width(), y));
        p.drawText(QPointF(2, y - 2), QString::number(lat, 'f', decimals));
    }

    const QFontMetrics fm = p.fontMetrics();
    for (const MapPoint &pt : v.points) {
        const QPointF at = toScreen(pt.lat, pt.lon);
        p.setPen(QPen(Qt::darkRed, 1.5));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(at, 6, 6);
        // The label is plain text: its lines are what "<BR>" separates, nothing else is markup.
        const QStringList lines = pt.label.split(QStringLiteral("<BR>"));
        p.setPen(Qt::black);
        // The block starts high enough that the last line's baseline falls 8 px above the marker's
        // centre, and the text starts just right of the 6 px marker.
        double y = at.y() - 8 - fm.height() * (lines.size() - 1);
        for (const QString &line : lines) {
            p.drawText(QPointF(at.x() + 9, y), line);
            y += fm.height();
        }
    }
}

// ------------------------------------------------------------------ window

TFLocalizacion::TFLocalizacion(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), map_(s)
{
    setObjectName(QStringLiteral("TFLocalizacion"));
    setWindowTitle(QStringLiteral("Localización Clientes"));
    resize(900, 640);
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *choice = new QGroupBox(QStringLiteral("Clientes (con localización GPS)"), this);
    auto *cl = new QHBoxLayout(choice);
    RadioTodos = new QRadioButton(QStringLiteral("Todos los clientes"), choice);
    RadioCliente = new QRadioButton(QStringLiteral("Cliente"), choice);
    auto *group = new QButtonGroup(this);
    group->addButton(RadioTodos);
    group->addButton(RadioCliente);
    // This is checked before the toggled handler is connected, so the initial check clears
    // nothing.
    RadioCliente->setChecked(true);
    EditCliente = new QLineEdit(choice);
    EditCliente->setObjectName(QStringLiteral("EditCliente"));
    EditCliente->setMaxLength(5);
    EditCliente->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    EditCliente->setMaximumWidth(80);
    LupaCliente = new QToolButton(choice);
    LupaCliente->setText(QStringLiteral("..."));
    LupaCliente->setToolTip(QStringLiteral("Buscar Cliente en lista "));
    bindOpener(LupaCliente, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.parent = this;
        // A client picked in the search window fills the code edit.
        r.onPick = [this](const QVariantMap &p) { EditCliente->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });
    cl->addWidget(RadioTodos);
    cl->addWidget(RadioCliente);
    cl->addWidget(EditCliente);
    cl->addWidget(LupaCliente);
    top->addWidget(choice);
    connect(RadioCliente, &QRadioButton::toggled, this, [this](bool on) {
        EditCliente->clear();
        EditCliente->setVisible(on);
        LupaCliente->setVisible(on);
    });
    top->addStretch();
    BActualizar = new QPushButton(QStringLiteral("Actualizar mapa"), this);
    BBorrar = new QPushButton(QStringLiteral("Borrar ubicación del cliente"), this);
    BNavegador = new QPushButton(QStringLiteral("Abrir en el navegador"), this);
    BNavegador->setToolTip(QStringLiteral("Abrir el mapa en la página del sistema"));
    for (QPushButton *b : {BActualizar, BBorrar, BNavegador})
        top->addWidget(b);
    lay->addLayout(top);
    Mapa = new MapCanvas(this);
    lay->addWidget(Mapa, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bottom->addWidget(BCerrar);
    lay->addLayout(bottom);

    connect(BActualizar, &QPushButton::clicked, this, &TFLocalizacion::actualizarMapa);
    connect(BBorrar, &QPushButton::clicked, this, &TFLocalizacion::borrarUbicacion);
    connect(BNavegador, &QPushButton::clicked, this, [this] {
        // Nothing opens until a map address has been set on the canvas.
        if (!Mapa->address().isEmpty())
            openWithDesktop(QUrl(Mapa->address()));
    });
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

TFLocalizacion::~TFLocalizacion() = default;

void TFLocalizacion::prepare(const OpenRequest &request)
{
    mode_ = request.mode;
    RadioCliente->setChecked(true);
    EditCliente->setText(request.preset(preset::Client).toString());
    const bool collection = mode_ == 2;
    fecha_ = request.preset(preset::Date).toDate();
    // A time not in HH:mm:ss form gives an invalid QTime.
    hora_ = QTime::fromString(request.preset(preset::Time).toString(), QStringLiteral("HH:mm:ss"));
    setWindowTitle(collection ? QStringLiteral("Localización de recaudación") : QStringLiteral("Localización Clientes"));
    // In collection mode the client cannot be changed, so the preset client stands.
    RadioCliente->setEnabled(!collection);
    EditCliente->setEnabled(!collection);
    LupaCliente->setVisible(!collection);
    BNavegador->setEnabled(mapServerConfigured(s_));
}

void TFLocalizacion::open(const OpenRequest &request)
{
    prepare(request);
    // The map loads only after the dialog is on screen. Once showModal returns, deleteLater frees
    // the dialog.
    QTimer::singleShot(50, this, &TFLocalizacion::start);
    showModal(*this);
    deleteLater();
}

void TFLocalizacion::start()
{
    actualizarMapa();
}

void TFLocalizacion::actualizarMapa()
{
    // A failure leaves the map as it was.
    guarded(s_.msg(), [&] {
        std::vector<MapPoint> points;
        if (mode_ == 2) {
            points = map_.collectionPoints(fecha_, hora_);
        } else {
            // Whether the radio for a single client is checked is passed on with the typed code.
            // An empty result leaves the map untouched.
            const auto found = map_.clientPoints(RadioCliente->isChecked(), EditCliente->text().trimmed());
            if (!found)
                return;
            points = *found;
        }
        // When no address can be built from the points, the canvas keeps its previous map.
        if (const auto address = map_.addressFor(points))
            Mapa->setAddress(*address);
    });
}

void TFLocalizacion::borrarUbicacion()
{
    // This removes the stored position of the typed client; the map is not redrawn here.
    guarded(s_.msg(), [&] { map_.deletePosition(EditCliente->text().trimmed()); });
}

} // namespace ravelmon::parties
