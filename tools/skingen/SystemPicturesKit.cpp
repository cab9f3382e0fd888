/*
 * Creates the images that skin pictures are painted into and supplies the parts they are assembled
 * from, such as keys, wells, LEDs and screws. The image builders open an anti-aliased painter,
 * hand it to the caller's function, close it and return the result; a strip is first composed over
 * the key colour. The public drawing functions work on a painter they are given and save and
 * restore its state, so the caller's pen, brush and font survive. They build a part up in layers,
 * so the order of the drawing calls decides how it looks.
 */
#include "tools/skingen/SystemPicturesKit.h"

#include "tools/skingen/Style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace syspic {

QImage TransparentStrip(int frameWidth, int frameHeight, int frames, const QColor& under, const FramePainter& paint)
{
    QImage image = style::NewTransparentImage(frameWidth * frames, frameHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRectF box(0.0, 0.0, frameWidth, frameHeight);
    for (int frame = 0; frame < frames; ++frame) {
        p.save();
        // The shift counts from the saved state: with 24 px frames, frame 2 begins at x 48.
        // Without the restore below, the shifts would add up.
        p.translate(static_cast<qreal>(frame * frameWidth), 0.0);
        // Set after the translate, so box is in frame coordinates. It stops rims and halos from
        // spilling into the neighbouring frame; a paint function that sets its own clip replaces
        // this one for the rest of its frame.
        p.setClipRect(box);
        paint(p, frame, box);
        p.restore();
    }
    p.end();
    return style::ComposeOverKey(image, under);
}

QImage TransparentStrip(const skin::Picture& picture, const QColor& under, const FramePainter& paint)
{
    return TransparentStrip(picture.frameWidth, picture.frameHeight, picture.columns, under, paint);
}

QImage OpaquePicture(const skin::Picture& picture, const std::function<void(QPainter& p)>& paint)
{
    // Takes the size of the whole picture, where the strip overload above takes that of a single
    // frame.
    return OpaquePicture(picture.Width(), picture.Height(), paint);
}

QImage OpaquePicture(int width, int height, const std::function<void(QPainter& p)>& paint)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill is needed; whatever paint leaves
    // uncovered shows this colour.
    image.fill(style::kPanelDark);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    paint(p);
    p.end();
    return image;
}

QFont FittedFont(QFont font, const QString& text, qreal maxWidth)
{
    // Tries one pixel size after another: 11 px text is measured at 11, 10, 9, 8 and 7. Size 6 is
    // the fallback and is not measured, so very long text can still be too wide. A font sized in
    // points reports a pixelSize of -1, skips the loop and comes out at 6.
    for (int size = font.pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= maxWidth) {
            return font;
        }
    }
    font.setPixelSize(6);
    return font;
}

namespace {

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    return g;
}

// Draws the shadow copy first, 1 px lower, so the text covers most of it. Font and pen stay
// changed, so the caller has to save and restore.
void DrawLabel(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& colour,
               const QColor& shadow)
{
    p.setFont(font);
    p.setPen(shadow);
    p.drawText(r.translated(0.0, 1.0), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

void DrawKey(QPainter& p, const QRectF& box, const QString& label, Face face, const QColor& lamp, int pixelSize)
{
    p.save();
    const QRectF outer = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // One pixel inside the rim; the corner radius shrinks by the same amount to keep the two
    // curves parallel.
    const QRectF body = box.adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = 3.5;
    const bool pressed = face == Face::Pressed;

    // Dark rim the key sits in.
    p.setPen(QPen(style::kPanelShadow, 1.0));
    p.setBrush(style::kPanelShadow);
    p.drawRoundedRect(outer, radius, radius);

    const QColor base = style::kPanelMid;
    // Light from above: a raised key goes from light to dark downwards, a pressed one is darkest
    // at the top. A lit key is shaded like a raised one.
    const QColor top = pressed ? base.darker(135) : base.lighter(150);
    const QColor bottom = pressed ? base.darker(105) : base.darker(125);
    p.setPen(Qt::NoPen);
    p.setBrush(Vertical(body, top, bottom));
    p.drawRoundedRect(body, radius - 1.0, radius - 1.0);

    // Edge light: a highlight along the top of a raised key, a shadow inside
    // a pressed one.
    p.setBrush(Qt::NoBrush);
    if (pressed) {
        p.setPen(QPen(QColor(0, 0, 0, 120), 1.0));
        p.drawLine(QPointF(body.left() + 2.0, body.top() + 0.5), QPointF(body.right() - 2.0, body.top() + 0.5));
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
        p.drawLine(QPointF(body.left() + 2.0, body.top() + 0.5), QPointF(body.right() - 2.0, body.top() + 0.5));
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
        p.drawLine(QPointF(body.left() + 2.0, body.bottom() - 0.5), QPointF(body.right() - 2.0, body.bottom() - 0.5));
    }

    const bool lit = face == Face::Lit;
    // A lit key gives up 2 px at the foot for the indicator bar, which lifts the centred text by 1
    // px. A pressed key moves its text down 1 px instead.
    QRectF text = body.adjusted(2.0, 0.0, -2.0, lit ? -2.0 : 0.0);
    if (pressed) {
        text.translate(0.0, 1.0);
    }
    // Only the width is fitted: the box less 3 px for the body inset and 4 px for the margins, so
    // a 60 px key leaves 53 px.
    const QFont font = FittedFont(style::CaptionFont(pixelSize), label, text.width());
    if (lit) {
        // Backlit legend and an indicator bar under it.
        QColor glow = lamp;
        glow.setAlpha(70);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const QRectF bar(body.left() + 4.0, body.bottom() - 3.0, body.width() - 8.0, 2.0);
        // The glow is the bar grown by 1 px on all sides, so it has to go down before the bar.
        p.drawRoundedRect(bar.adjusted(-1.0, -1.0, 1.0, 1.0), 1.5, 1.5);
        p.setBrush(lamp);
        p.drawRoundedRect(bar, 1.0, 1.0);
        DrawLabel(p, text, label, font, lamp.lighter(115), QColor(0, 0, 0, 160));
    } else {
        DrawLabel(p, text, label, font, pressed ? style::kLabel : style::kCaption, QColor(0, 0, 0, 150));
    }
    p.restore();
}

void DrawPlate(QPainter& p, const QRectF& r)
{
    p.save();
    style::FillMetal(p, r, style::kPanelMid);
    style::DrawBevel(p, r, false, 1.0);
    p.restore();
}

void DrawWell(QPainter& p, const QRectF& r, const QColor& fill, qreal radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Light lower lip and dark upper cut make the well read as recessed.
    p.setBrush(QColor(255, 255, 255, 28));
    // The three shapes overlap and the fill comes last, leaving only a light edge below and a dark
    // one above. The edges reach up to 1.5 px outside r, so neighbours need that much room.
    p.drawRoundedRect(r.adjusted(-1.0, -1.0, 1.0, 1.5), radius + 1.0, radius + 1.0);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(r.adjusted(-1.0, -1.5, 1.0, 0.5), radius + 1.0, radius + 1.0);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

void DrawLitCell(QPainter& p, const QRectF& r, const QColor& light)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    // This dark surround lies 1 px outside r; the cell painted next leaves only that rim visible.
    p.drawRoundedRect(r.adjusted(-1.0, -1.0, 1.0, 1.0), 2.5, 2.5);
    p.setBrush(Vertical(r, light.darker(112), light));
    p.drawRoundedRect(r, 2.0, 2.0);
    // Glass sheen on the upper half.
    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.center().y()));
    sheen.setColorAt(0.0, QColor(255, 255, 255, 70));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() / 2.0), 2.0, 2.0);
    // A darker lip along the foot of the glass.
    p.setPen(QPen(style::kCellLightEdge, 1.0));
    p.drawLine(QPointF(r.left() + 2.0, r.bottom() - 0.5), QPointF(r.right() - 2.0, r.bottom() - 0.5));
    p.restore();
}

void DrawLed(QPainter& p, const QPointF& centre, qreal radius, const QColor& on, bool lit)
{
    p.save();
    p.setPen(Qt::NoPen);
    if (lit) {
        // The halo reaches 2.6 times the radius, 5.7 px for a radius of 2.2, so a lit LED needs
        // more room than a dark one. Its outer colour is the same hue at alpha 0, which fades it
        // out at the ellipse's edge.
        QRadialGradient halo(centre, radius * 2.6);
        QColor inner = on;
        inner.setAlpha(110);
        QColor outer = on;
        outer.setAlpha(0);
        halo.setColorAt(0.0, inner);
        halo.setColorAt(1.0, outer);
        p.setBrush(halo);
        p.drawEllipse(centre, radius * 2.6, radius * 2.6);
    }
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawEllipse(centre, radius + 1.0, radius + 1.0);
    const QColor body = lit ? on : on.darker(420);
    // The bright spot sits up and to the left of the centre, so the face looks domed and lit from
    // there.
    QRadialGradient face(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.3);
    face.setColorAt(0.0, lit ? QColor(255, 255, 255) : body.lighter(170));
    face.setColorAt(0.35, body);
    face.setColorAt(1.0, body.darker(lit ? 140 : 130));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

void DrawScrew(QPainter& p, const QPointF& centre, qreal radius, qreal slotAngle)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(centre + QPointF(0.0, 0.6), radius + 0.8, radius + 0.8);
    QRadialGradient head(centre - QPointF(radius * 0.4, radius * 0.4), radius * 1.6);
    head.setColorAt(0.0, style::kPanelLight.lighter(150));
    head.setColorAt(0.6, style::kPanelLight);
    head.setColorAt(1.0, style::kPanelMid.darker(120));
    p.setBrush(head);
    p.drawEllipse(centre, radius, radius);
    // Half the slot's length, at 0.8 of the radius so that it stays within the head. The angle is
    // in radians and, with y pointing down, grows clockwise.
    const qreal dx = std::cos(slotAngle) * radius * 0.8;
    const qreal dy = std::sin(slotAngle) * radius * 0.8;
    // The slot is at least 1 px wide so it stays visible on small screws; a radius of 3.5 gives
    // 1.225.
    p.setPen(QPen(style::kPanelShadow, std::max(1.0, radius * 0.35), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre - QPointF(dx, dy), centre + QPointF(dx, dy));
    p.restore();
}

void DrawEngraved(QPainter& p, const QRectF& r, const QString& text, const QFont& font, int flags)
{
    p.save();
    p.setFont(font);
    // The light copy goes first and 1 px lower, so that only its lower edge shows beneath the dark
    // text.
    p.setPen(QColor(255, 255, 255, 45));
    p.drawText(r.translated(0.0, 1.0), flags, text);
    p.setPen(QColor(0, 0, 0, 190));
    p.drawText(r, flags, text);
    p.restore();
}

} // namespace syspic
