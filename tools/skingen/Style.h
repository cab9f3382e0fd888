#pragma once

#include "resources/SkinCatalogue.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>

// One palette and one caption style for every picture: a dark hardware
// console with matte metal panels, a green LCD status field and crisp
// light captions.
namespace style {

// The catalogue's places as Qt sees them.
constexpr QRect ToQRect(const Rect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}
inline QRectF ToQRectF(const Rect& r)
{
    return QRectF(ToQRect(r));
}
inline QPointF ToQPointF(const Point& p)
{
    return {static_cast<qreal>(p.x), static_cast<qreal>(p.y)};
}

// Key colour painted into the top-left pixel of pictures with transparency.
inline const QColor kKey(255, 0, 255);

inline const QColor kPanelDark(38, 40, 44);   // matte panel body
inline const QColor kPanelMid(58, 61, 66);    // raised strips, section plates
inline const QColor kPanelLight(92, 96, 104); // bevel highlights
inline const QColor kPanelShadow(18, 19, 21); // bevel shadows, recesses
inline const QColor kCaption(214, 218, 224);  // section captions
inline const QColor kLabel(168, 174, 184);    // small labels beside controls
inline const QColor kAccent(236, 160, 40);    // amber accent (markers, logo)
inline const QColor kLcdBack(18, 44, 22);     // LCD field
inline const QColor kLcdLit(120, 255, 120);   // lit LCD text
inline const QColor kLcdUnlit(34, 70, 38);    // unlit LCD segments
inline const QColor kGraphBack(10, 22, 14);   // graph window
inline const QColor kGraphGrid(40, 84, 50);   // graph grid lines
inline const QColor kRedOn(255, 56, 40), kRedOff(78, 22, 20);
inline const QColor kYellowOn(255, 214, 40), kYellowOff(80, 66, 18);
inline const QColor kGreenOn(70, 240, 80), kGreenOff(20, 64, 26);

// Caption font: DejaVu Sans Bold at a pixel size; label font: DejaVu Sans.
QFont CaptionFont(int pixelSize);
QFont LabelFont(int pixelSize);

// Brushed, matte metal fill of a rectangle.
void FillMetal(QPainter& p, const QRectF& r, const QColor& base);
// A recessed (sunken) or raised bevelled frame.
void DrawBevel(QPainter& p, const QRectF& r, bool sunken, qreal width = 1.0);
// Centred caption text in the house style.
void DrawCaption(QPainter& p, const QRectF& r, const QString& text, int pixelSize = 11, const QColor& colour = kCaption,
                 int flags = Qt::AlignCenter);

} // namespace style

#include <QImage>

namespace style {

// Backlit display window behind the black LCD digits and black texts of the
// panels (group, delay, release time, name); white editing text stays legible.
inline const QColor kWellLit(128, 166, 104);
inline const QColor kWellLitEdge(92, 124, 74);

// Turns a picture painted on a transparent ARGB32 image into the final RGB32
// picture: fully clear pixels become exactly kKey, partly covered pixels are
// blended over `under` (the colour the control sits on) and opaque pixels keep
// their colour. No pixel other than the clear ones ends up equal to kKey.
QImage ComposeOverKey(const QImage& painted, const QColor& under);

// A transparent ARGB32 image of the given size, ready to paint on.
QImage NewTransparentImage(int width, int height);

} // namespace style

namespace style {

// Pale backlit cell behind black and coloured state texts (device list rows,
// data sheet values): light enough that red and green words stay legible.
inline const QColor kCellLight(220, 232, 208);
inline const QColor kCellLightEdge(150, 166, 140);

} // namespace style
