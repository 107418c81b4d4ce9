#include "pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace ravelmon::shell {

namespace {

struct Pair {
    QColor a, b;
};

// Colours of the five background sets.
const Pair backgroundColours[] = {
    {QColor(0x1c, 0x3f, 0x60), QColor(0x6f, 0xa7, 0xc9)},
    {QColor(0x23, 0x4d, 0x2e), QColor(0x9c, 0xc9, 0x8a)},
    {QColor(0x4a, 0x1f, 0x1f), QColor(0xd8, 0x8f, 0x5a)},
    {QColor(0x2b, 0x2b, 0x33), QColor(0x9a, 0x9a, 0xad)},
    {QColor(0x3b, 0x23, 0x59), QColor(0xb5, 0x8f, 0xd6)},
};

// A plain symbol per toolbar caption, drawn with a few strokes.
void drawSymbol(QPainter &p, const QString &caption, const QRectF &r)
{
    p.save();
    QPen pen(Qt::white, r.width() / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF in = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25);
    const QString c = caption.left(3);
    if (caption == QLatin1String("Salir")) {
        p.drawArc(in, 120 * 16, 300 * 16);
        p.drawLine(QPointF(in.center().x(), in.top() - 2), QPointF(in.center().x(), in.center().y()));
    } else if (caption == QLatin1String("Empresa")) {
        p.drawRect(QRectF(in.left(), in.top() + in.height() * 0.25, in.width(), in.height() * 0.75));
        p.drawLine(QPointF(in.left(), in.top() + in.height() * 0.25), QPointF(in.center().x(), in.top()));
        p.drawLine(QPointF(in.right(), in.top() + in.height() * 0.25), QPointF(in.center().x(), in.top()));
    } else if (caption == QLatin1String("Usuarios") || caption == QLatin1String("Clientes")) {
        p.drawEllipse(QRectF(in.center().x() - in.width() * 0.18, in.top(), in.width() * 0.36, in.height() * 0.36));
        p.drawArc(QRectF(in.left(), in.top() + in.height() * 0.45, in.width(), in.height() * 0.9), 0, 180 * 16);
    } else if (caption.startsWith(QLatin1String("Listados"))) {
        for (int i = 0; i < 4; ++i) {
            const double y = in.top() + in.height() * (0.1 + 0.27 * i);
            p.drawLine(QPointF(in.left(), y), QPointF(in.right(), y));
        }
    } else if (caption == QLatin1String("Facturas")) {
        p.drawRect(in);
        p.drawText(in, Qt::AlignCenter, QStringLiteral("€"));
    } else {
        QFont f = p.font();
        f.setPixelSize(int(in.height() * 0.8));
        f.setBold(true);
        p.setFont(f);
        p.drawText(in, Qt::AlignCenter, c.left(1));
    }
    p.restore();
}

QPixmap roundTile(int size, const QColor &top, const QColor &bottom)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(bottom.darker(130), 1));
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    return pm;
}

} // namespace

QPixmap backgroundPicture(int set, QSize size)
{
    if (set < 0 || set >= int(std::size(backgroundColours)))
        set = 0;
    if (size.isEmpty())
        size = QSize(1024, 768);
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const Pair &c = backgroundColours[set];
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, c.a);
    g.setColorAt(1, c.b);
    p.fillRect(pm.rect(), g);
    // Soft rings so each set is told apart at a glance.
    QRadialGradient r(QPointF(size.width() * (0.3 + 0.1 * set), size.height() * 0.45), size.width() * 0.6);
    r.setColorAt(0, QColor(255, 255, 255, 60));
    r.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), r);
    p.setPen(QPen(QColor(255, 255, 255, 30), 2));
    for (int i = 1; i <= 6; ++i) {
        const double rad = size.width() * 0.08 * i;
        p.drawEllipse(QPointF(size.width() * 0.8, size.height() * 0.2), rad, rad);
    }
    return pm;
}

QPixmap toolbarPicture(const QString &caption, bool red)
{
    const QColor top = red ? QColor(0xe0, 0x4b, 0x3f) : QColor(0x3f, 0xd0, 0xc6);
    const QColor bottom = red ? QColor(0x9c, 0x1f, 0x18) : QColor(0x14, 0x83, 0x7c);
    QPixmap pm = roundTile(56, top, bottom);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawSymbol(p, caption, QRectF(0, 0, 56, 56));
    return pm;
}

QPixmap contenedor24(int position)
{
    const int hue = (position * 47) % 360;
    QPixmap pm = roundTile(24, QColor::fromHsv(hue, 140, 240), QColor::fromHsv(hue, 200, 150));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF r(6, 6, 12, 12);
    switch (position) {
    case 26:   // export: arrow up
    case 30:   // import: arrow down
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        if (position == 26) {
            p.drawLine(QPointF(12, 5), QPointF(7, 10));
            p.drawLine(QPointF(12, 5), QPointF(17, 10));
        } else {
            p.drawLine(QPointF(12, 19), QPointF(7, 14));
            p.drawLine(QPointF(12, 19), QPointF(17, 14));
        }
        break;
    case 28:   // listing: lines
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(6, 8 + 4 * i), QPointF(18, 8 + 4 * i));
        break;
    case 36:   // people
    case 39:
        p.drawEllipse(QRectF(9, 4, 6, 6));
        p.drawArc(QRectF(5, 12, 14, 12), 0, 180 * 16);
        break;
    case 37:   // telemetry: waves
        p.drawPoint(QPointF(7, 17));
        p.drawArc(QRectF(1, 11, 12, 12), 0, 90 * 16);
        p.drawArc(QRectF(-5, 5, 24, 24), 0, 90 * 16);
        break;
    case 41:   // planning: a calendar leaf
    case 43:
        p.drawRect(r);
        p.drawLine(QPointF(6, 10), QPointF(18, 10));
        break;
    case 42: { // invoices
        QFont f = p.font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("€"));
        break;
    }
    default:   // a page
        p.drawRect(QRectF(7, 5, 10, 14));
        p.drawLine(QPointF(9, 10), QPointF(15, 10));
        p.drawLine(QPointF(9, 14), QPointF(15, 14));
        break;
    }
    return pm;
}

QPixmap makerLogo()
{
    QPixmap pm(120, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(QPen(QColor(0x1c, 0x3f, 0x60), 2));
    p.drawRoundedRect(QRectF(1, 1, 118, 46), 10, 10);
    QFont f = p.font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1c, 0x3f, 0x60));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("SOLBRENA"));
    return pm;
}

QPixmap logoLetrero()
{
    QPixmap pm(260, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setPixelSize(40);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    QPainterPath path;
    path.addText(8, 46, f, QStringLiteral("RAVELMON"));
    p.setPen(QPen(QColor(0, 0, 0, 160), 3));
    p.setBrush(QColor(0xf0, 0xc0, 0x60));
    p.drawPath(path);
    return pm;
}

} // namespace ravelmon::shell
