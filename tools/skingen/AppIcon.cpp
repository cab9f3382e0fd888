// The program's icon for the desktop: a loudspeaker cabinet on the console's
// dark metal, with the amber ring and a lit green lamp of the skin. Drawn
// from shapes at every size, so small icons stay sharp.

#include "tools/skingen/AppIcon.h"

#include "tools/skingen/Style.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

// Lays everything out as fractions of `size` and paints from back to front: plate, cabinet,
// woofer, tweeter, lamp. The pen and brush stay set from one shape to the next, so each step has
// to set or clear both. AppIconSvg repeats this geometry, and a change here has to be made there
// too.
QImage DrawAppIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this the corners outside the rounded plate would
    // show garbage.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // 8 at size 256; below 32 it is held at one pixel so the outline does not fade. A pen is
    // centred on its outline, so the plate is inset by half this width: at 256 it runs from 4 to
    // 252 and its stroke just reaches the border.
    const qreal edge = std::max<qreal>(1.0, s / 32.0);

    // The plate: rounded dark metal with a light top edge.
    const QRectF plate(edge * 0.5, edge * 0.5, s - edge, s - edge);
    QLinearGradient metal(plate.topLeft(), plate.bottomLeft());
    metal.setColorAt(0.0, style::kPanelLight);
    // The light tone fades out within the first 8 percent, about 20 of the plate's 248 units at
    // size 256, which leaves a narrow bright edge on top.
    metal.setColorAt(0.08, style::kPanelMid);
    metal.setColorAt(1.0, style::kPanelShadow);
    p.setPen(QPen(style::kPanelShadow, edge));
    p.setBrush(metal);
    p.drawRoundedRect(plate, s * 0.16, s * 0.16);

    // The cabinet front.
    const QRectF front(s * 0.22, s * 0.10, s * 0.56, s * 0.80);
    p.setPen(QPen(style::kPanelShadow, edge));
    QLinearGradient body(front.topLeft(), front.topRight());
    // These literal colours appear again as hex in AppIconSvg: 30, 32, 36 is #1e2024. The style
    // colours are read by both functions and need no second edit.
    body.setColorAt(0.0, QColor(30, 32, 36));
    body.setColorAt(0.5, QColor(48, 51, 56));
    body.setColorAt(1.0, QColor(26, 27, 30));
    p.setBrush(body);
    p.drawRoundedRect(front, s * 0.05, s * 0.05);

    // Woofer: cone in an amber ring; tweeter above it.
    const QPointF wooferCentre(front.center().x(), front.top() + front.height() * 0.64);
    // At 256 the front is 143.36 wide, so the radius is about 57.3 around a centre at y 156.7.
    const qreal woofer = front.width() * 0.40;
    p.setPen(QPen(style::kAccent, std::max<qreal>(1.0, s / 22.0)));
    QRadialGradient cone(wooferCentre, woofer);
    cone.setColorAt(0.0, QColor(110, 114, 122));
    cone.setColorAt(0.35, QColor(40, 42, 46));
    cone.setColorAt(1.0, QColor(14, 15, 17));
    p.setBrush(cone);
    p.drawEllipse(wooferCentre, woofer, woofer);
    // Without this the cap in the middle would get the amber ring as well, since that pen is still
    // set.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 154, 162));
    p.drawEllipse(wooferCentre, woofer * 0.22, woofer * 0.22);

    const QPointF tweeterCentre(front.center().x(), front.top() + front.height() * 0.22);
    const qreal tweeter = front.width() * 0.17;
    // The floor applies below size 32. The rim reaches slightly over the woofer's ring, so the
    // order of the two drawings shows in the result.
    p.setPen(QPen(style::kPanelLight, std::max<qreal>(0.8, s / 40.0)));
    // The bright centre is moved up and left by 0.3 of the radius, as if lit from there. The far
    // rim lies about 1.42 radii away, beyond the gradient's 1.2, and simply keeps the last colour.
    QRadialGradient dome(tweeterCentre - QPointF(tweeter * 0.3, tweeter * 0.3), tweeter * 1.2);
    dome.setColorAt(0.0, QColor(200, 204, 210));
    dome.setColorAt(1.0, QColor(40, 42, 46));
    p.setBrush(dome);
    p.drawEllipse(tweeterCentre, tweeter, tweeter);

    // The lamp that says the line is alive.
    const qreal lamp = std::max<qreal>(1.2, s * 0.06);
    const QPointF lampCentre(plate.right() - s * 0.13, plate.top() + s * 0.13);
    // The gradient is wider than the lamp: the rim lies at 1 / 1.6 = 0.625 of it, just past the
    // stop at 0.6. The lamp therefore stays lit to its edge and only begins to turn towards
    // kGreenOff.
    QRadialGradient glow(lampCentre, lamp * 1.6);
    glow.setColorAt(0.0, style::kGreenOn.lighter(130));
    glow.setColorAt(0.6, style::kGreenOn);
    glow.setColorAt(1.0, style::kGreenOff);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(lampCentre, lamp, lamp);
    return icon;
}

namespace {

// Gives the #rrggbb form that SVG attributes take; alpha is dropped.
QString Hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

// QString::number uses a decimal point whatever the locale, which SVG requires; 8 becomes "8.00".
QString Num(qreal v)
{
    return QString::number(v, 'f', 2);
}

} // namespace

// Builds the whole document as text: first the gradients under their ids, then the shapes that
// refer to them by url(#id), in the painting order of DrawAppIcon, because later elements cover
// earlier ones.
QString AppIconSvg()
{
    // DrawAppIcon's geometry at 256 units; pen widths as at that size.
    const qreal s = 256;
    // The lower limits of DrawAppIcon are left out, since none applies at 256: this width is 8
    // against a limit of 1, and the lamp's radius 15.36 against 1.2.
    const qreal edge = s / 32.0;
    const QRectF plate(edge * 0.5, edge * 0.5, s - edge, s - edge);
    const QRectF front(s * 0.22, s * 0.10, s * 0.56, s * 0.80);
    const QPointF wooferCentre(front.center().x(), front.top() + front.height() * 0.64);
    const qreal woofer = front.width() * 0.40;
    const QPointF tweeterCentre(front.center().x(), front.top() + front.height() * 0.22);
    const qreal tweeter = front.width() * 0.17;
    const qreal lamp = s * 0.06;
    const QPointF lampCentre(plate.right() - s * 0.13, plate.top() + s * 0.13);
    // Serves as the gradient's centre, cx and cy, just as the shifted point does for the
    // QRadialGradient.
    const QPointF domeFocus = tweeterCentre - QPointF(tweeter * 0.3, tweeter * 0.3);

    QString svg;
    svg += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                          "viewBox=\"0 0 256 256\">\n<title>T:RX Editor</title>\n<defs>\n");
    // With no gradientUnits given, x1 to y2 are fractions of the filled shape's box, so 0,0 to 0,1
    // runs from top to bottom like topLeft to bottomLeft in the image.
    svg += QStringLiteral("<linearGradient id=\"metal\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                          "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"0.08\" stop-color=\"%2\"/>"
                          "<stop offset=\"1\" stop-color=\"%3\"/></linearGradient>\n")
               .arg(Hex(style::kPanelLight), Hex(style::kPanelMid), Hex(style::kPanelShadow));
    svg += QStringLiteral("<linearGradient id=\"body\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
                          "<stop offset=\"0\" stop-color=\"#1e2024\"/><stop offset=\"0.5\" stop-color=\"#303338\"/>"
                          "<stop offset=\"1\" stop-color=\"#1a1b1e\"/></linearGradient>\n");
    // userSpaceOnUse makes the centre and radius plain drawing units, so the numbers of
    // DrawAppIcon can be used unchanged; the default would read them as fractions of the circle's
    // box.
    svg += QStringLiteral("<radialGradient id=\"cone\" gradientUnits=\"userSpaceOnUse\" cx=\"%1\" cy=\"%2\" r=\"%3\">"
                          "<stop offset=\"0\" stop-color=\"#6e727a\"/><stop offset=\"0.35\" stop-color=\"#282a2e\"/>"
                          "<stop offset=\"1\" stop-color=\"#0e0f11\"/></radialGradient>\n")
               .arg(Num(wooferCentre.x()), Num(wooferCentre.y()), Num(woofer));
    svg += QStringLiteral("<radialGradient id=\"dome\" gradientUnits=\"userSpaceOnUse\" cx=\"%1\" cy=\"%2\" r=\"%3\">"
                          "<stop offset=\"0\" stop-color=\"#c8ccd2\"/><stop offset=\"1\" stop-color=\"#282a2e\"/>"
                          "</radialGradient>\n")
               .arg(Num(domeFocus.x()), Num(domeFocus.y()), Num(tweeter * 1.2));
    svg += QStringLiteral("<radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"%1\" cy=\"%2\" r=\"%3\">"
                          "<stop offset=\"0\" stop-color=\"%4\"/><stop offset=\"0.6\" stop-color=\"%5\"/>"
                          "<stop offset=\"1\" stop-color=\"%6\"/></radialGradient>\n")
               .arg(Num(lampCentre.x()), Num(lampCentre.y()), Num(lamp * 1.6), Hex(style::kGreenOn.lighter(130)),
                    Hex(style::kGreenOn), Hex(style::kGreenOff));
    svg += QStringLiteral("</defs>\n");
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"url(#metal)\" "
                          "stroke=\"%6\" stroke-width=\"%7\"/>\n")
               .arg(Num(plate.x()), Num(plate.y()), Num(plate.width()), Num(plate.height()), Num(s * 0.16),
                    Hex(style::kPanelShadow), Num(edge));
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"url(#body)\" "
                          "stroke=\"%6\" stroke-width=\"%7\"/>\n")
               .arg(Num(front.x()), Num(front.y()), Num(front.width()), Num(front.height()), Num(s * 0.05),
                    Hex(style::kPanelShadow), Num(edge));
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"url(#cone)\" stroke=\"%4\" "
                          "stroke-width=\"%5\"/>\n")
               .arg(Num(wooferCentre.x()), Num(wooferCentre.y()), Num(woofer), Hex(style::kAccent), Num(s / 22.0));
    // No stroke is named, and SVG draws none by default, which matches Qt::NoPen for the cap; the
    // lamp below relies on the same.
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"#969aa2\"/>\n")
               .arg(Num(wooferCentre.x()), Num(wooferCentre.y()), Num(woofer * 0.22));
    svg +=
        QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"url(#dome)\" stroke=\"%4\" "
                       "stroke-width=\"%5\"/>\n")
            .arg(Num(tweeterCentre.x()), Num(tweeterCentre.y()), Num(tweeter), Hex(style::kPanelLight), Num(s / 40.0));
    svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"url(#glow)\"/>\n")
               .arg(Num(lampCentre.x()), Num(lampCentre.y()), Num(lamp));
    svg += QStringLiteral("</svg>\n");
    return svg;
}
