// Button pictures: every frame the button classes choose from their state.

#include "tools/skingen/ControlPicturesKit.h"
#include "tools/skingen/Picture.h"
#include "tools/skingen/Style.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>
#include <cmath>

namespace {

using ctlpic::DrawKeyCap;
using ctlpic::Lerp;

const QColor kFace(70, 74, 81);
const QColor kLegend(206, 210, 218);
const QColor kLegendDim(132, 137, 146);

void DrawLegend(QPainter& p, const QRectF& r, const QString& text, int pixelSize, const QColor& colour)
{
    QFont font = style::CaptionFont(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(r.translated(0.0, 1.0), Qt::AlignCenter, text);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// A small lit or dark window in a button face.
void DrawIndicator(QPainter& p, const QRectF& r, const QColor& on, bool lit)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 6, 7));
    p.drawRoundedRect(r.adjusted(-1.0, -1.0, 1.0, 1.0), 2.0, 2.0);
    QLinearGradient glass(r.topLeft(), r.bottomLeft());
    if (lit) {
        glass.setColorAt(0.0, Lerp(on, QColor(255, 255, 240), 0.6));
        glass.setColorAt(0.6, on);
        glass.setColorAt(1.0, on.darker(130));
    } else {
        const QColor dark = Lerp(on, QColor(12, 12, 14), 0.78);
        glass.setColorAt(0.0, dark.lighter(140));
        glass.setColorAt(1.0, dark);
    }
    p.setBrush(glass);
    p.drawRoundedRect(r, 1.2, 1.2);
    p.restore();
}

// ---------------------------------------------------------- push button ----

// 141: plain push button, up and down. The key stands in a dark well cut
// into the panel; up, its cap is lit from the top left and shows a sliver of
// its front below; down, it sinks a pixel into the well, the bevel turns
// over and the face goes darker.
QImage DrawPushButton()
{
    return ctlpic::DrawFrames(skin::kPushButton, style::kPanelDark, [](QPainter& p, int frame) {
        const bool down = frame == 1;
        p.setPen(Qt::NoPen);

        // The cut in the panel: its lower lip catches the light, the well is
        // deepest under the upper edge.
        const QRectF well(0.0, 0.0, 25.0, 18.0);
        p.setBrush(QColor(255, 255, 255, 34));
        p.drawRoundedRect(well.translated(0.0, 1.0), 4.0, 4.0);
        QLinearGradient wellShade(well.topLeft(), well.bottomLeft());
        wellShade.setColorAt(0.0, QColor(3, 3, 4));
        wellShade.setColorAt(1.0, QColor(14, 15, 17));
        p.setBrush(wellShade);
        p.drawRoundedRect(well, 4.0, 4.0);

        const QRectF cap = down ? QRectF(1.0, 2.0, 23.0, 15.0) : QRectF(1.0, 1.0, 23.0, 15.0);
        if (!down) {
            // The front of the raised cap, below its face.
            p.setBrush(kFace.darker(240));
            p.drawRoundedRect(cap.translated(0.0, 1.0), 3.0, 3.0);
        }

        // Bevel: one colour fills the cap, the other covers all of it but the
        // right and bottom pixel, and the face leaves a pixel on every side.
        // Up, the top and left edge are lit; down, they are the dark ones.
        p.setBrush(down ? kFace.darker(115) : kFace.darker(185));
        p.drawRoundedRect(cap, 3.0, 3.0);
        p.setBrush(down ? kFace.darker(210) : kFace.lighter(175));
        p.drawRoundedRect(cap.adjusted(0.0, 0.0, -1.0, -1.0), 3.0, 3.0);
        const QRectF face = cap.adjusted(1.0, 1.0, -1.0, -1.0);
        QLinearGradient shade(face.topLeft(), face.bottomLeft());
        if (down) {
            shade.setColorAt(0.0, kFace.darker(150));
            shade.setColorAt(1.0, kFace.darker(112));
        } else {
            shade.setColorAt(0.0, kFace.lighter(140));
            shade.setColorAt(0.5, kFace);
            shade.setColorAt(1.0, kFace.darker(120));
        }
        p.setBrush(shade);
        p.drawRoundedRect(face, 2.0, 2.0);
        if (down) {
            // The rim of the well throws a shadow over the top of the sunk face.
            QLinearGradient inset(face.topLeft(), face.topLeft() + QPointF(0.0, 4.0));
            inset.setColorAt(0.0, QColor(0, 0, 0, 110));
            inset.setColorAt(1.0, QColor(0, 0, 0, 0));
            p.setBrush(inset);
            p.drawRoundedRect(face, 2.0, 2.0);
        }

        // A short grip in the middle of the face, on whole pixels so it
        // stays crisp.
        const qreal mid = std::floor(face.center().y());
        for (int i = -1; i <= 1; ++i) {
            const qreal y = mid + 2.0 * i - 0.5;
            p.setPen(QPen(QColor(0, 0, 0, down ? 70 : 90), 1.0, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(face.left() + 6.0, y), QPointF(face.right() - 6.0, y));
            p.setPen(QPen(QColor(255, 255, 255, down ? 18 : 30), 1.0, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(face.left() + 6.0, y + 1.0), QPointF(face.right() - 6.0, y + 1.0));
        }
    });
}

// -------------------------------------------------------- toggle button ----

// 234: ON button with a green indicator: off, on, pressed.
QImage DrawToggleButton()
{
    return ctlpic::DrawFrames(skin::kToggleButton, style::kPanelDark, [](QPainter& p, int frame) {
        const bool pressed = frame == 2;
        const bool lit = frame == 1;
        const QRectF face = DrawKeyCap(p, QRectF(0.5, 0.5, 27.0, 19.0), 3.0, pressed, kFace);
        const QRectF led(face.center().x() - 7.0, face.top() + 3.0, 14.0, 4.0);
        if (lit) {
            // Glow of the indicator on the cap around it.
            QRadialGradient glow(led.center(), 11.0);
            glow.setColorAt(0.0, QColor(style::kGreenOn.red(), style::kGreenOn.green(), style::kGreenOn.blue(), 90));
            glow.setColorAt(1.0, QColor(style::kGreenOn.red(), style::kGreenOn.green(), style::kGreenOn.blue(), 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawRoundedRect(face, 2.0, 2.0);
        }
        DrawIndicator(p, led, style::kGreenOn, lit);
        // Grip lines below the indicator.
        for (int i = 0; i < 3; ++i) {
            const qreal y = face.top() + 10.5 + 2.0 * i;
            p.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
            p.drawLine(QPointF(face.left() + 6.0, y), QPointF(face.right() - 6.0, y));
            p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
            p.drawLine(QPointF(face.left() + 6.0, y + 1.0), QPointF(face.right() - 6.0, y + 1.0));
        }
    });
}

// ---------------------------------------------------------- EQ bypass ----

// 239: BYPASS button: off (EQ in), on (bypassed, amber legend), pressed.
QImage DrawBypassButton()
{
    return ctlpic::DrawFrames(skin::kBypassButton, style::kPanelDark, [](QPainter& p, int frame) {
        const bool pressed = frame == 2;
        const bool lit = frame == 1;
        const QRectF face = DrawKeyCap(p, QRectF(0.5, 0.5, 29.0, 14.0), 2.5, pressed, kFace);
        if (lit) {
            QRadialGradient glow(face.center(), 14.0);
            glow.setColorAt(0.0, QColor(style::kAccent.red(), style::kAccent.green(), style::kAccent.blue(), 80));
            glow.setColorAt(1.0, QColor(style::kAccent.red(), style::kAccent.green(), style::kAccent.blue(), 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawRoundedRect(face, 1.5, 1.5);
        }
        const QColor text = lit ? style::kAccent.lighter(125) : kLegendDim;
        // Squeeze the word a little so it keeps clear of the rim.
        p.save();
        p.translate(face.center());
        p.scale(0.86, 1.0);
        DrawLegend(p, QRectF(-18.0, -6.0, 36.0, 12.0), QStringLiteral("BYPASS"), 7, text);
        p.restore();
    });
}

// ------------------------------------------------------- EQ type symbols ----

enum class BandShape { LowCut, LowShelf, Parametric, HighShelf, HighCut };

// Gain in dB of each shape at frequency ratio r = f / fc: the real responses
// in miniature, so the symbols read like the graph above them.
qreal ShapeGain(BandShape shape, qreal r)
{
    constexpr qreal kBoost = 6.0;
    const qreal r2 = r * r;
    switch (shape) {
    case BandShape::LowCut:
        return 10.0 * std::log10(r2 * r2 / ((1.0 - r2) * (1.0 - r2) + 2.0 * r2 + 1e-12));
    case BandShape::HighCut:
        return 10.0 * std::log10(1.0 / ((1.0 - r2) * (1.0 - r2) + 2.0 * r2 + 1e-12));
    case BandShape::LowShelf:
        return kBoost / (1.0 + r2);
    case BandShape::HighShelf:
        return kBoost * r2 / (1.0 + r2);
    case BandShape::Parametric: {
        const qreal q = 1.6 * (r - 1.0 / r);
        return kBoost / (1.0 + q * q);
    }
    }
    return 0.0;
}

// 255: the five band types in the order of their type index: low cut, low
// shelf, parametric, high shelf, high cut. A cycle button: no pressed frame.
QImage DrawTypeButtons()
{
    return ctlpic::DrawFrames(skin::kEqTypes, style::kPanelDark, [](QPainter& p, int frame) {
        const QRectF face = DrawKeyCap(p, QRectF(0.5, 0.5, 35.0, 16.0), 3.0, false, kFace);
        const QRectF window = face.adjusted(2.5, 2.0, -2.5, -2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(4, 6, 5));
        p.drawRoundedRect(window.adjusted(-1.0, -1.0, 1.0, 1.0), 2.0, 2.0);
        QLinearGradient screen(window.topLeft(), window.bottomLeft());
        screen.setColorAt(0.0, style::kLcdBack.lighter(125));
        screen.setColorAt(1.0, style::kLcdBack.darker(130));
        p.setBrush(screen);
        p.drawRoundedRect(window, 1.5, 1.5);

        const qreal zero = window.center().y() + 1.0;
        p.setPen(QPen(style::kLcdUnlit.lighter(130), 1.0, Qt::DotLine));
        p.drawLine(QPointF(window.left() + 1.0, zero), QPointF(window.right() - 1.0, zero));

        const auto shape = static_cast<BandShape>(frame);
        QPainterPath curve;
        const qreal left = window.left() + 1.5;
        const qreal right = window.right() - 1.5;
        for (qreal x = left; x <= right + 0.01; x += 0.5) {
            // Two decades across the window, the corner in the middle.
            const qreal r = std::pow(10.0, 2.0 * (x - left) / (right - left) - 1.0);
            const qreal db = std::max(ShapeGain(shape, r), -9.0);
            const QPointF point(x, std::clamp(zero - 0.7 * db, window.top() + 1.0, window.bottom() - 1.0));
            if (curve.elementCount() == 0) {
                curve.moveTo(point);
            } else {
                curve.lineTo(point);
            }
        }
        p.setBrush(Qt::NoBrush);
        p.setClipRect(window);
        p.setPen(QPen(QColor(style::kLcdLit.red(), style::kLcdLit.green(), style::kLcdLit.blue(), 70), 3.0,
                      Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
        p.setPen(QPen(style::kLcdLit, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(curve);
    });
}

// ----------------------------------------------------------- spin button ----

enum class SpinSide { None, Left, Right };

void DrawSpinHalf(QPainter& p, const QPainterPath& capsule, const QRectF& half, bool pressed)
{
    p.save();
    p.setClipRect(half);
    const QRectF box = capsule.boundingRect();
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    if (pressed) {
        shade.setColorAt(0.0, kFace.darker(210));
        shade.setColorAt(1.0, kFace.darker(135));
    } else {
        shade.setColorAt(0.0, kFace.lighter(150));
        shade.setColorAt(0.5, kFace);
        shade.setColorAt(1.0, kFace.darker(125));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPath(capsule);
    if (pressed) {
        // Shadow under the upper rim of a pushed-in half.
        QLinearGradient inset(box.topLeft(), box.topLeft() + QPointF(0.0, 5.0));
        inset.setColorAt(0.0, QColor(0, 0, 0, 130));
        inset.setColorAt(1.0, QColor(0, 0, 0, 0));
        p.setBrush(inset);
        p.drawPath(capsule);
    }
    p.restore();
}

void DrawSpinSymbol(QPainter& p, QPointF c, bool plus, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    const auto bars = [&](QPointF at) {
        p.drawRoundedRect(QRectF(at.x() - 4.0, at.y() - 1.0, 8.0, 2.0), 0.8, 0.8);
        if (plus) {
            p.drawRoundedRect(QRectF(at.x() - 1.0, at.y() - 4.0, 2.0, 8.0), 0.8, 0.8);
        }
    };
    bars(c + QPointF(0.0, 1.0));
    p.setBrush(colour);
    bars(c);
}

// 311: the elliptical - + button: idle, left pressed, right pressed, left
// pressed at the minimum, right pressed at the maximum (legend turns red).
void DrawSpinButton(QPainter& p, SpinSide side, bool atLimit)
{
    const QRectF body(0.5, 1.5, 45.0, 16.5);
    const qreal radius = body.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawRoundedRect(body.translated(0.0, 1.0), radius, radius);
    p.setBrush(QColor(9, 9, 11));
    p.drawRoundedRect(body, radius, radius);

    QPainterPath capsule;
    const QRectF face = body.adjusted(1.0, 1.0, -1.0, -1.0);
    capsule.addRoundedRect(face, face.height() / 2.0, face.height() / 2.0);
    const qreal mid = 23.0;
    const QRectF leftHalf(0.0, 0.0, mid, 20.0);
    const QRectF rightHalf(mid, 0.0, 46.0 - mid, 20.0);
    DrawSpinHalf(p, capsule, leftHalf, side == SpinSide::Left);
    DrawSpinHalf(p, capsule, rightHalf, side == SpinSide::Right);

    // Parting line between the halves.
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.0));
    p.drawLine(QPointF(mid - 0.5, face.top()), QPointF(mid - 0.5, face.bottom()));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
    p.drawLine(QPointF(mid + 0.5, face.top() + 1.0), QPointF(mid + 0.5, face.bottom() - 1.0));

    // Highlight along the top of the raised halves.
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
    if (side != SpinSide::Left) {
        p.drawLine(QPointF(mid + 1.5, face.top() + 0.5), QPointF(face.right() - radius + 1.0, face.top() + 0.5));
    }
    if (side != SpinSide::Right) {
        p.drawLine(QPointF(face.left() + radius - 1.0, face.top() + 0.5), QPointF(mid - 1.5, face.top() + 0.5));
    }

    const qreal y = face.center().y();
    const auto colourOf = [&](SpinSide s) {
        if (side != s) {
            return kLegend;
        }
        return atLimit ? style::kRedOn : style::kAccent.lighter(115);
    };
    const qreal leftDrop = side == SpinSide::Left ? 1.0 : 0.0;
    const qreal rightDrop = side == SpinSide::Right ? 1.0 : 0.0;
    DrawSpinSymbol(p, QPointF(12.0, y + leftDrop), false, colourOf(SpinSide::Left));
    DrawSpinSymbol(p, QPointF(34.0, y + rightDrop), true, colourOf(SpinSide::Right));
}

QImage DrawSpinButtons()
{
    return ctlpic::DrawFrames(skin::kSpinButton, style::kPanelDark, [](QPainter& p, int frame) {
        switch (frame) {
        case 1:
            DrawSpinButton(p, SpinSide::Left, false);
            return;
        case 2:
            DrawSpinButton(p, SpinSide::Right, false);
            return;
        case 3:
            DrawSpinButton(p, SpinSide::Left, true);
            return;
        case 4:
            DrawSpinButton(p, SpinSide::Right, true);
            return;
        default:
            DrawSpinButton(p, SpinSide::None, false);
            return;
        }
    });
}

// ------------------------------------------------------ MUTE and SOLO ----

// 243 and 242: backlit MUTE and SOLO keys: off, on (lit face), pressed.
QImage DrawModeButton(const skin::Picture& picture, const QString& legend, const QColor& lamp, const QColor& litText)
{
    return ctlpic::DrawFrames(picture, style::kPanelDark, [=](QPainter& p, int frame) {
        const bool pressed = frame == 2;
        const bool lit = frame == 1;
        const QRectF body(0.5, 0.5, 36.0, 18.0);
        if (!lit) {
            const QRectF face = DrawKeyCap(p, body, 3.0, pressed, kFace);
            DrawLegend(p, face.translated(0.0, -0.5), legend, 9, pressed ? kLegendDim : kLegend);
            return;
        }
        // Lit: the cap glows from behind in the lamp colour.
        const QRectF face = DrawKeyCap(p, body, 3.0, false, lamp.darker(150));
        QRadialGradient glow(face.center(), face.width() * 0.62);
        glow.setColorAt(0.0, Lerp(lamp, QColor(255, 255, 240), 0.35));
        glow.setColorAt(0.7, lamp);
        glow.setColorAt(1.0, lamp.darker(150));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(face, 2.0, 2.0);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1.0));
        p.drawLine(QPointF(face.left() + 2.0, face.top() + 0.5), QPointF(face.right() - 2.0, face.top() + 0.5));
        QFont font = style::CaptionFont(9);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
        p.setFont(font);
        p.setPen(litText);
        p.drawText(face.translated(0.0, -0.5), Qt::AlignCenter, legend);
    });
}

// ----------------------------------------------------- spare small keys ----

// 271: a small oblong key, up and down.
QImage DrawSmallKey()
{
    return ctlpic::DrawFrames(skin::kSmallKey, style::kPanelDark, [](QPainter& p, int frame) {
        const bool down = frame == 1;
        const QRectF face = DrawKeyCap(p, QRectF(0.5, 0.5, 21.0, 11.0), 2.5, down, kFace);
        p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
        p.drawLine(QPointF(face.left() + 5.0, face.center().y()), QPointF(face.right() - 5.0, face.center().y()));
        p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
        p.drawLine(QPointF(face.left() + 5.0, face.center().y() + 1.0),
                   QPointF(face.right() - 5.0, face.center().y() + 1.0));
    });
}

// 270: a small round push key, up and down.
QImage DrawRoundKey()
{
    return ctlpic::DrawFrames(skin::kRoundKey, style::kPanelDark, [](QPainter& p, int frame) {
        const bool down = frame == 1;
        const QPointF c(6.5, down ? 6.9 : 6.3);
        p.setPen(Qt::NoPen);
        if (!down) {
            p.setBrush(QColor(0, 0, 0, 130));
            p.drawEllipse(c + QPointF(0.0, 1.0), 5.8, 5.8);
        }
        p.setBrush(QColor(9, 9, 11));
        p.drawEllipse(c, 5.8, 5.8);
        QRadialGradient cap(c + QPointF(-1.5, -2.0), 6.5);
        cap.setColorAt(0.0, down ? kFace : kFace.lighter(160));
        cap.setColorAt(1.0, down ? kFace.darker(150) : kFace.darker(120));
        p.setBrush(cap);
        p.drawEllipse(c, 4.8, 4.8);
    });
}

} // namespace

void RegisterControlButtonPictures(std::vector<PictureDef>& out)
{
    out.push_back({&skin::kPushButton, DrawPushButton});
    out.push_back({&skin::kToggleButton, DrawToggleButton});
    out.push_back({&skin::kBypassButton, DrawBypassButton});
    out.push_back({&skin::kEqTypes, DrawTypeButtons});
    out.push_back({&skin::kSpinButton, DrawSpinButtons});
    out.push_back({&skin::kMuteKey, [] {
                       return DrawModeButton(skin::kMuteKey, QStringLiteral("MUTE"), style::kRedOn, QColor(52, 8, 4));
                   }});
    out.push_back(
        {&skin::kSoloKey,
         [] { return DrawModeButton(skin::kSoloKey, QStringLiteral("SOLO"), style::kYellowOn, QColor(48, 34, 0)); }});
    out.push_back({&skin::kSmallKey, DrawSmallKey});
    out.push_back({&skin::kRoundKey, DrawRoundKey});
}
