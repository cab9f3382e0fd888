#pragma once

#include "tools/skingen/Picture.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <vector>

// Shared pieces of the control pictures: painting a grid of frames with
// clean transparent edges, and the key cap every button is built from.
namespace ctlpic {

struct FrameLayout {
    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int count = 1;
    QColor under; // what the control stands on: partly covered pixels blend into it
};

// Paints every frame (0-based index) on its own transparent image, so no
// stroke spills into a neighbour, lays them out row by row and turns the
// result into the final key-coloured picture.
QImage DrawFrames(const FrameLayout& layout, const std::function<void(QPainter&, int)>& drawFrame);
// The same for every frame of a catalogue picture.
QImage DrawFrames(const skin::Picture& picture, const QColor& under,
                  const std::function<void(QPainter&, int)>& drawFrame);

QColor Lerp(const QColor& a, const QColor& b, qreal t);

// A rounded button cap. Raised it casts a one-pixel shadow below `body`;
// pressed it sits one pixel lower, darker, with the shadow inside.
// Returns the face (inside the rim) for the caller's legend.
QRectF DrawKeyCap(QPainter& p, const QRectF& body, qreal radius, bool pressed, const QColor& face);

} // namespace ctlpic

// The button pictures (push, toggle, spin, bypass, type, mute and solo).
void RegisterControlButtonPictures(std::vector<PictureDef>& out);
