#pragma once

#include "tools/skingen/Picture.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

// Drawing pieces shared by the system panel, the device list and the
// information page, so their buttons, wells and plates look alike.
namespace syspic {

// The state a button face shows.
enum class Face { Up, Lit, Pressed };

using FramePainter = std::function<void(QPainter& p, int frame, const QRectF& box)>;

// Paints `frames` frames side by side, each clipped to its own box with the
// origin at its top-left corner, on a transparent image; then composes the
// strip over the key colour with `under` as the colour the picture sits on.
QImage TransparentStrip(int frameWidth, int frameHeight, int frames, const QColor& under, const FramePainter& paint);
// The same for the frames of a catalogue picture (one row of them).
QImage TransparentStrip(const skin::Picture& picture, const QColor& under, const FramePainter& paint);

// An opaque picture (panel background) painted by `paint`, anti-aliased.
QImage OpaquePicture(int width, int height, const std::function<void(QPainter& p)>& paint);
QImage OpaquePicture(const skin::Picture& picture, const std::function<void(QPainter& p)>& paint);

// The largest font of `font`'s family, at most its pixel size, whose `text`
// fits `maxWidth` pixels.
QFont FittedFont(QFont font, const QString& text, qreal maxWidth);

// A bevelled, rounded key with an engraved label. `lamp` is the colour the
// label glows in when the face is lit. Leaves the box's corner pixels clear.
void DrawKey(QPainter& p, const QRectF& box, const QString& label, Face face, const QColor& lamp, int pixelSize);

// A raised section plate and a recessed well filled flat with `fill`.
void DrawPlate(QPainter& p, const QRectF& r);
void DrawWell(QPainter& p, const QRectF& r, const QColor& fill, qreal radius = 3.0);

// A backlit cell behind black text (names, numbers, states).
void DrawLitCell(QPainter& p, const QRectF& r, const QColor& light);

// A round LED, lit or dark, with a soft halo when lit.
void DrawLed(QPainter& p, const QPointF& centre, qreal radius, const QColor& on, bool lit);

// A slotted panel screw.
void DrawScrew(QPainter& p, const QPointF& centre, qreal radius, qreal slotAngle);

// Engraved text on metal: a dark cut with a light lower lip.
void DrawEngraved(QPainter& p, const QRectF& r, const QString& text, const QFont& font, int flags = Qt::AlignCenter);

// Pictures of the system panel and its loudspeaker icons, the device list
// and the information page.
void RegisterSystemPanelPictures(std::vector<PictureDef>& out);
void RegisterLoudspeakerIcons(std::vector<PictureDef>& out);
void RegisterDeviceListPictures(std::vector<PictureDef>& out);
void RegisterInfoPictures(std::vector<PictureDef>& out);

} // namespace syspic
