/*
 * Paints control pictures frame by frame and joins the frames into one grid image. The callback
 * given to DrawFrames gets a fresh painter for each frame; it can use DrawKeyCap for a button's
 * body and Lerp for blended colours. Pixels keep their transparency while the grid is assembled,
 * and the last step, style::ComposeOverKey, settles them against the colour underneath.
 */
#include "tools/skingen/ControlPicturesKit.h"

#include "tools/skingen/Style.h"

#include <QLinearGradient>
#include <QPen>
#include <algorithm>

namespace ctlpic {

QImage DrawFrames(const FrameLayout& layout, const std::function<void(QPainter&, int)>& drawFrame)
{
    // A column count below 1 is raised to 1, because it divides below. Rows round up: 10 frames in
    // 4 columns give (10 + 3) / 4 = 3 rows.
    const int columns = std::max(layout.columns, 1);
    const int rows = (layout.count + columns - 1) / columns;
    QImage strip = style::NewTransparentImage(layout.frameWidth * columns, layout.frameHeight * rows);
    QPainter sheet(&strip);
    sheet.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < layout.count; ++i) {
        QImage frame = style::NewTransparentImage(layout.frameWidth, layout.frameHeight);
        {
            // The block ends this painter before the finished frame is copied into the sheet.
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            drawFrame(p, i);
        }
        sheet.drawImage(layout.frameWidth * (i % columns), layout.frameHeight * (i / columns), frame);
    }
    sheet.end();
    return style::ComposeOverKey(strip, layout.under);
}

QImage DrawFrames(const skin::Picture& picture, const QColor& under,
                  const std::function<void(QPainter&, int)>& drawFrame)
{
    return DrawFrames({picture.frameWidth, picture.frameHeight, picture.columns, picture.Frames(), under}, drawFrame);
}

QColor Lerp(const QColor& a, const QColor& b, qreal t)
{
    // Adding 0.5 before the cut rounds to nearest: 10 to 20 at 0.25 gives 13. The clamp catches t
    // outside 0 to 1.
    const auto mix = [t](int x, int y) { return std::clamp(static_cast<int>(x + (y - x) * t + 0.5), 0, 255); };
    return {mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha())};
}

QRectF DrawKeyCap(QPainter& p, const QRectF& body, qreal radius, bool pressed, const QColor& face)
{
    p.save();
    p.setPen(Qt::NoPen);
    const QRectF cap = pressed ? body.translated(0.0, 1.0) : body;
    if (!pressed) {
        p.setBrush(QColor(0, 0, 0, 130));
        p.drawRoundedRect(body.translated(0.0, 1.0), radius, radius);
    }
    // Dark rim around the cap.
    p.setBrush(QColor(9, 9, 11));
    p.drawRoundedRect(cap, radius, radius);

    const QRectF inner = cap.adjusted(1.0, 1.0, -1.0, -1.0);
    const qreal innerRadius = std::max(radius - 1.0, 0.5);
    QLinearGradient shade(inner.topLeft(), inner.bottomLeft());
    if (pressed) {
        shade.setColorAt(0.0, face.darker(150));
        shade.setColorAt(1.0, face.darker(112));
    } else {
        shade.setColorAt(0.0, face.lighter(145));
        shade.setColorAt(0.5, face);
        shade.setColorAt(1.0, face.darker(125));
    }
    p.setBrush(shade);
    p.drawRoundedRect(inner, innerRadius, innerRadius);

    // Raised: a light edge along the top; pressed: a shadow under the rim.
    const QColor edge = pressed ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 70);
    p.setPen(QPen(edge, 1.0));
    p.drawLine(QPointF(inner.left() + innerRadius, inner.top() + 0.5),
               QPointF(inner.right() - innerRadius, inner.top() + 0.5));
    p.restore();
    // Already shifted when pressed, so a legend placed in it moves down with the cap.
    return inner;
}

} // namespace ctlpic
