// The control pictures: knob strip, lamps, fader thumbs and the graph's band
// markers. The buttons live in ControlPicturesButtons.cpp.

#include "tools/skingen/ControlPicturesKit.h"
#include "tools/skingen/Picture.h"
#include "tools/skingen/Style.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace {

using ctlpic::Lerp;

// ---------------------------------------------------------------- knob ----

constexpr int kKnobFrames = skin::kKnob.Frames();
// Serves as both x and y. In painter coordinates 11.5 is the middle of the pixel spanning 11 to
// 12, so the round parts lie evenly about a pixel and not about a pixel edge.
constexpr qreal kKnobCentre = 11.5;

// Frame f (0-based) points at -135 + 270 * f / 63 degrees from straight up,
// clockwise: the same sweep the edit panel's scale dots are drawn for.
qreal KnobAngleDegrees(int frame)
{
    // Dividing by the frame count less one puts the last frame exactly on +135. The strip
    // therefore needs at least two frames, and the cast keeps the division from being done in
    // integers.
    return -135.0 + 270.0 * static_cast<qreal>(frame) / static_cast<qreal>(kKnobFrames - 1);
}

QPointF Polar(qreal radius, qreal degreesFromUp)
{
    // Qt's y axis points down, so the cosine is subtracted to make 0 degrees point up and positive
    // angles turn clockwise: Polar(10, 90) gives (21.5, 11.5), straight to the right.
    const qreal a = degreesFromUp * std::numbers::pi / 180.0;
    return {kKnobCentre + radius * std::sin(a), kKnobCentre - radius * std::cos(a)};
}

// Paints from back to front, so the order of the blocks matters. Only the ridges and the pointer
// use the angle; shadow, gradients and highlight stay put, so the light seems fixed while the knob
// turns.
void DrawKnobBody(QPainter& p, qreal angle)
{
    const QPointF c(kKnobCentre, kKnobCentre);
    p.setPen(Qt::NoPen);

    // Soft shadow cast down onto the panel.
    QRadialGradient shadow(QPointF(kKnobCentre, kKnobCentre + 1.2), 11.4);
    // Inside the first stop the gradient keeps that stop's colour, so the shadow is even out to
    // 0.8 * 11.4 = 9.12 and only its outer ring fades.
    shadow.setColorAt(0.80, QColor(0, 0, 0, 150));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(QPointF(kKnobCentre, kKnobCentre + 1.2), 11.4, 11.4);

    // Knurled skirt, lit from above.
    QLinearGradient skirt(0.0, 1.0, 0.0, 22.0);
    skirt.setColorAt(0.0, QColor(104, 108, 116));
    skirt.setColorAt(0.5, QColor(52, 55, 60));
    skirt.setColorAt(1.0, QColor(24, 25, 28));
    p.setBrush(skirt);
    p.setPen(QPen(QColor(10, 10, 12), 0.8));
    p.drawEllipse(c, 10.4, 10.4);

    // The grip ridges turn with the knob.
    for (int i = 0; i < 30; ++i) {
        // 30 ridges of 12 degrees fill the circle. The count must stay even, or two ridges of the
        // same shade would meet where the ring closes.
        const qreal a = angle + 12.0 * i;
        const QColor ridge = (i % 2 == 0) ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 34);
        p.setPen(QPen(ridge, 0.9, Qt::SolidLine, Qt::FlatCap));
        // The ridges fit between the cap's rim, which ends at 7.9 + 0.45 = 8.35, and the inner
        // edge of the skirt's outline at 10.0.
        p.drawLine(Polar(8.4, a), Polar(9.9, a));
    }

    // Cap: dark anodised metal with turned-metal reflections.
    QConicalGradient turned(c, 120.0);
    turned.setColorAt(0.00, QColor(118, 123, 131));
    turned.setColorAt(0.13, QColor(66, 70, 76));
    turned.setColorAt(0.30, QColor(98, 103, 110));
    turned.setColorAt(0.50, QColor(54, 57, 62));
    turned.setColorAt(0.63, QColor(104, 109, 117));
    turned.setColorAt(0.80, QColor(60, 63, 69));
    // Same colour as the stop at 0.00, because both meet at the same angle and a difference would
    // show as a hard radial seam.
    turned.setColorAt(1.00, QColor(118, 123, 131));
    p.setBrush(turned);
    QLinearGradient rim(0.0, 3.0, 0.0, 20.0);
    rim.setColorAt(0.0, QColor(170, 176, 186));
    rim.setColorAt(1.0, QColor(16, 17, 19));
    p.setPen(QPen(QBrush(rim), 0.9));
    p.drawEllipse(c, 7.9, 7.9);

    // Dome highlight towards the light.
    QRadialGradient dome(QPointF(9.0, 8.0), 7.5);
    dome.setColorAt(0.0, QColor(255, 255, 255, 70));
    dome.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(dome);
    p.drawEllipse(c, 7.4, 7.4);

    // Pointer: a white line from near the centre over the skirt, outlined
    // so it reads on both light and dark reflections.
    const QPointF inner = Polar(2.6, angle);
    const QPointF outer = Polar(9.8, angle);
    // The dark stroke goes first and is wider, leaving (3.2 - 1.7) / 2 = 0.75 pixel visible on
    // each side of the white one. Its round cap reaches 9.8 + 1.6 = 11.4 from the centre, slightly
    // past the skirt.
    p.setPen(QPen(QColor(0, 0, 0, 170), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(inner, outer);
    p.setPen(QPen(QColor(250, 250, 244), 1.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(inner, outer);
}

QImage DrawKnobStrip()
{
    return ctlpic::DrawFrames(skin::kKnob, style::kPanelDark,
                              [](QPainter& p, int frame) { DrawKnobBody(p, KnobAngleDegrees(frame)); });
}

// --------------------------------------------------------------- lamps ----

constexpr qreal kLampCentre = 8.5;

void DrawLamp(QPainter& p, const QColor& off, const QColor& on, bool lit)
{
    const QPointF c(kLampCentre, kLampCentre);
    p.setPen(Qt::NoPen);

    // Chrome bezel lit from above, with a dark recess for the lens.
    QLinearGradient bezel(0.0, 0.5, 0.0, 16.5);
    bezel.setColorAt(0.0, QColor(150, 155, 164));
    bezel.setColorAt(0.5, QColor(70, 73, 79));
    bezel.setColorAt(1.0, QColor(20, 21, 23));
    p.setBrush(bezel);
    p.drawEllipse(c, 8.0, 8.0);
    p.setBrush(QColor(8, 8, 9));
    p.drawEllipse(c, 6.9, 6.9);

    if (lit) {
        // Light spilling into the recess.
        QRadialGradient halo(c, 7.0);
        // The lens, radius 6.1, is painted over this later, so only the ring between it and the
        // recess edge at 6.9 remains visible.
        halo.setColorAt(0.7, Lerp(on, QColor(0, 0, 0), 0.2));
        halo.setColorAt(1.0, QColor(on.red(), on.green(), on.blue(), 60));
        p.setBrush(halo);
        p.drawEllipse(c, 6.9, 6.9);
    }

    // The gradient's centre lies up and left of the lens centre, which puts the bright spot
    // towards the light and the darkest stop at the lower right rim.
    QRadialGradient lens(QPointF(7.6, 7.4), 6.8);
    if (lit) {
        lens.setColorAt(0.0, Lerp(on, QColor(255, 255, 240), 0.75));
        lens.setColorAt(0.35, Lerp(on, QColor(255, 255, 240), 0.25));
        lens.setColorAt(0.75, on);
        lens.setColorAt(1.0, on.darker(135));
    } else {
        lens.setColorAt(0.0, off.lighter(150));
        lens.setColorAt(0.6, off);
        lens.setColorAt(1.0, off.darker(190));
    }
    p.setBrush(lens);
    p.setPen(QPen(QColor(0, 0, 0, 160), 0.7));
    p.drawEllipse(c, 6.1, 6.1);

    // Glint of light on the dome of the lens.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, lit ? 170 : 85));
    p.save();
    // Moving before rotating turns the glint about its own centre. The negative angle tips its
    // right end up, along the upper left curve of the lens; save and restore keep the transform
    // from affecting later drawing.
    p.translate(6.4, 5.4);
    p.rotate(-35.0);
    p.drawEllipse(QPointF(0.0, 0.0), 2.3, 1.3);
    p.restore();
}

QImage DrawLampStrip(const skin::Picture& picture, const QColor& off, const QColor& on)
{
    // Frame 1 is the lit one; any other index draws the lamp dark. The colours are captured by
    // reference, so the callback must not outlive this call.
    return ctlpic::DrawFrames(picture, style::kPanelDark,
                              [&](QPainter& p, int frame) { DrawLamp(p, off, on, frame == 1); });
}

// ---------------------------------------------------------- fader thumbs ----

// A fader cap seen from above: a dished grey cap with grip grooves across
// the direction of travel and a white index line at its centre.
void DrawFaderCap(QPainter& p, const QRectF& body, bool horizontal)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(body.adjusted(0.0, 1.0, 0.0, 0.5), 2.5, 2.5);

    // The shading runs along the direction of travel: light at both ends and flat dark between
    // 0.42 and 0.58, which makes the cap look hollow in the middle.
    QLinearGradient face(body.topLeft(), horizontal ? body.topRight() : body.bottomLeft());
    face.setColorAt(0.0, QColor(150, 155, 163));
    face.setColorAt(0.42, QColor(78, 82, 89));
    face.setColorAt(0.58, QColor(78, 82, 89));
    face.setColorAt(1.0, QColor(134, 139, 147));
    p.setBrush(face);
    p.setPen(QPen(QColor(8, 8, 10), 1.0));
    p.drawRoundedRect(body, 2.5, 2.5);

    // Top-lit edge sheen, whatever the direction of travel.
    QLinearGradient sheen(body.topLeft(), body.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 60));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1.0, QColor(0, 0, 0, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRoundedRect(body.adjusted(1.0, 1.0, -1.0, -1.0), 1.8, 1.8);

    // From here on the cap is described by a position along the travel and a span across it, so
    // the same groove code serves both orientations. The 2.5 inset equals the corner radius.
    const qreal length = horizontal ? body.width() : body.height();
    const qreal mid = length / 2.0;
    const qreal across0 = (horizontal ? body.top() : body.left()) + 2.5;
    const qreal across1 = (horizontal ? body.bottom() : body.right()) - 2.5;
    const qreal start = horizontal ? body.left() : body.top();
    auto line = [&](qreal along, const QColor& colour, qreal width) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
        const qreal a = start + along;
        if (horizontal) {
            p.drawLine(QPointF(a, across0), QPointF(a, across1));
        } else {
            p.drawLine(QPointF(across0, a), QPointF(across1, a));
        }
    };
    // Grooves are placed in mirrored pairs outwards from the centre. For the 21.5 long vertical
    // cap mid is 10.75 and d takes 3, 5 and 7; the 22 long horizontal cap gets the same three
    // pairs. Starting at 3 keeps them clear of the index line.
    for (qreal d = 3.0; d < mid - 2.0; d += 2.0) {
        for (const qreal along : {mid - d, mid + d}) {
            // A dark line and a light one, each a pixel wide and touching at the groove position,
            // read as a cut edge.
            line(along - 0.5, QColor(0, 0, 0, 110), 1.0);
            line(along + 0.5, QColor(255, 255, 255, 45), 1.0);
        }
    }
    line(mid, QColor(0, 0, 0, 150), 3.0);
    line(mid, QColor(250, 250, 246), 1.4);
}

QImage DrawVerticalThumb()
{
    // The frame index is ignored, so the thumb looks the same in whatever frames the picture has.
    return ctlpic::DrawFrames(skin::kVerticalThumb, style::kPanelDark,
                              [](QPainter& p, int) { DrawFaderCap(p, QRectF(1.5, 0.5, 15.0, 21.5), false); });
}

QImage DrawHorizontalThumb()
{
    // All four edges lie on half pixels, so the one pixel outline covers whole pixels along the
    // straight sides.
    return ctlpic::DrawFrames(skin::kHorizontalThumb, style::kPanelDark,
                              [](QPainter& p, int) { DrawFaderCap(p, QRectF(0.5, 1.5, 22.0, 15.0), true); });
}

// --------------------------------------------------------- band markers ----

// Encircled band numbers 1 to 6 standing on the response graph.
void DrawMarker(QPainter& p, int band)
{
    const QPointF c(7.0, 7.0);
    QRadialGradient disc(QPointF(5.6, 5.2), 7.5);
    disc.setColorAt(0.0, style::kAccent.lighter(135));
    disc.setColorAt(0.7, style::kAccent);
    disc.setColorAt(1.0, style::kAccent.darker(150));
    p.setBrush(disc);
    p.setPen(QPen(QColor(30, 18, 4), 1.0));
    p.drawEllipse(c, 6.0, 6.0);

    QFont font = style::CaptionFont(10);
    // Letter spacing is added after a character as well, so any left over from the caption font
    // would push the single digit off centre.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    p.setFont(font);
    p.setPen(QColor(24, 14, 2));
    // The band index counts from 0 and the label from 1, so frame 0 shows "1".
    p.drawText(QRectF(0.0, 0.0, 14.0, 14.0), Qt::AlignCenter, QString::number(band + 1));
}

QImage DrawMarkerStrip()
{
    return ctlpic::DrawFrames(skin::kBandMarkers, style::kGraphBack,
                              [](QPainter& p, int frame) { DrawMarker(p, frame); });
}

} // namespace

// Appends to the list without clearing it. Each entry pairs the address of a picture description
// with the function that draws it; nothing is painted here.
void RegisterControlPictures(std::vector<PictureDef>& out)
{
    out.push_back({&skin::kKnob, DrawKnobStrip});
    // The lamps share one function that needs arguments, so a lambda without captures supplies
    // them and can be called with none, like the other entries. Description and colours must be
    // kept matching by hand.
    out.push_back(
        {&skin::kGreenLamp, [] { return DrawLampStrip(skin::kGreenLamp, style::kGreenOff, style::kGreenOn); }});
    out.push_back({&skin::kRedLamp, [] { return DrawLampStrip(skin::kRedLamp, style::kRedOff, style::kRedOn); }});
    out.push_back(
        {&skin::kYellowLamp, [] { return DrawLampStrip(skin::kYellowLamp, style::kYellowOff, style::kYellowOn); }});
    out.push_back({&skin::kVerticalThumb, DrawVerticalThumb});
    out.push_back({&skin::kHorizontalThumb, DrawHorizontalThumb});
    out.push_back({&skin::kBandMarkers, DrawMarkerStrip});
    RegisterControlButtonPictures(out);
}
