// The program's icon for the desktop: a loudspeaker cabinet on the console's
// dark metal, with the amber ring and a lit green lamp of the skin. Drawn
// from shapes at every size, so small icons stay sharp.

#include "tools/skingen/AppIcon.h"

#include "tools/skingen/Style.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

QImage DrawAppIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal edge = std::max<qreal>(1.0, s / 32.0);

    // The plate: rounded dark metal with a light top edge.
    const QRectF plate(edge * 0.5, edge * 0.5, s - edge, s - edge);
    QLinearGradient metal(plate.topLeft(), plate.bottomLeft());
    metal.setColorAt(0.0, style::kPanelLight);
    metal.setColorAt(0.08, style::kPanelMid);
    metal.setColorAt(1.0, style::kPanelShadow);
    p.setPen(QPen(style::kPanelShadow, edge));
    p.setBrush(metal);
    p.drawRoundedRect(plate, s * 0.16, s * 0.16);

    // The cabinet front.
    const QRectF front(s * 0.22, s * 0.10, s * 0.56, s * 0.80);
    p.setPen(QPen(style::kPanelShadow, edge));
    QLinearGradient body(front.topLeft(), front.topRight());
    body.setColorAt(0.0, QColor(30, 32, 36));
    body.setColorAt(0.5, QColor(48, 51, 56));
    body.setColorAt(1.0, QColor(26, 27, 30));
    p.setBrush(body);
    p.drawRoundedRect(front, s * 0.05, s * 0.05);

    // Woofer: cone in an amber ring; tweeter above it.
    const QPointF wooferCentre(front.center().x(), front.top() + front.height() * 0.64);
    const qreal woofer = front.width() * 0.40;
    p.setPen(QPen(style::kAccent, std::max<qreal>(1.0, s / 22.0)));
    QRadialGradient cone(wooferCentre, woofer);
    cone.setColorAt(0.0, QColor(110, 114, 122));
    cone.setColorAt(0.35, QColor(40, 42, 46));
    cone.setColorAt(1.0, QColor(14, 15, 17));
    p.setBrush(cone);
    p.drawEllipse(wooferCentre, woofer, woofer);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 154, 162));
    p.drawEllipse(wooferCentre, woofer * 0.22, woofer * 0.22);

    const QPointF tweeterCentre(front.center().x(), front.top() + front.height() * 0.22);
    const qreal tweeter = front.width() * 0.17;
    p.setPen(QPen(style::kPanelLight, std::max<qreal>(0.8, s / 40.0)));
    QRadialGradient dome(tweeterCentre - QPointF(tweeter * 0.3, tweeter * 0.3), tweeter * 1.2);
    dome.setColorAt(0.0, QColor(200, 204, 210));
    dome.setColorAt(1.0, QColor(40, 42, 46));
    p.setBrush(dome);
    p.drawEllipse(tweeterCentre, tweeter, tweeter);

    // The lamp that says the line is alive.
    const qreal lamp = std::max<qreal>(1.2, s * 0.06);
    const QPointF lampCentre(plate.right() - s * 0.13, plate.top() + s * 0.13);
    QRadialGradient glow(lampCentre, lamp * 1.6);
    glow.setColorAt(0.0, style::kGreenOn.lighter(130));
    glow.setColorAt(0.6, style::kGreenOn);
    glow.setColorAt(1.0, style::kGreenOff);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(lampCentre, lamp, lamp);
    return icon;
}
