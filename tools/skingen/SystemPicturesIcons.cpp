// The loudspeaker icons of the system panel: one picture per cabinet kind,
// each with a normal, a current and a linked frame.

#include "tools/skingen/Style.h"
#include "tools/skingen/SystemPicturesKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

namespace syspic {

namespace {

// Draws the loudspeaker icons from a small table of cabinets. For each entry a paint function is
// stored that renders a strip of three frames: IconStrip turns the frame number into a Mark, and
// DrawIconFrame paints tile, cabinet and foot in that order. The shapes use fixed coordinates
// inside a frame the size of kIconCompactTop, so the other icon pictures need the same frame size.
// The foot leaves a window at the place where the mute or solo badge goes.
constexpr int kIconWidth = skin::kIconCompactTop.frameWidth;
constexpr int kIconHeight = skin::kIconCompactTop.frameHeight;

// Where the panel draws the mute/solo badge inside an icon.
const QRectF kBadge = style::ToQRectF(skin::FrameAt(skin::kBadge, skin::systempanel::kBadgeOnIcon));

// Describes one icon. The picture is not owned and must outlive the stored paint function. The
// woofer count matters for bass cabinets; a top is drawn with one woofer below its horn.
struct Cabinet {
    const skin::Picture* picture;
    QString tag;      // size mark on the icon's foot
    bool sub;         // bass cabinet: wide box, no horn
    int woofers;      // 1 or 2, stacked
    qreal coneRadius; // outer radius of each woofer's surround
};

enum class Mark { Normal, Current, Linked };

QColor MarkColour(Mark mark)
{
    // Normal shares the green with Linked. It is used there just as the base colour of the LED,
    // which is drawn unlit.
    return mark == Mark::Current ? style::kAccent : style::kGreenOn;
}

void DrawWoofer(QPainter& p, const QPointF& c, qreal r, bool bright)
{
    p.save();
    p.setPen(Qt::NoPen);
    // Mounting ring, surround, cone and dust cap.
    p.setBrush(QColor(0, 0, 0, 200));
    // The driver is built from the outside in, each disc covering the middle of the one before.
    // For r = 10 the radii are 11.2, 10, 8 and 2.6.
    p.drawEllipse(c, r + 1.2, r + 1.2);
    // The bright centre is shifted up and left by 0.3 r, so the surround seems lit from the top
    // left. The dust cap does the same on a smaller scale.
    QRadialGradient ring(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    ring.setColorAt(0.0, QColor(92, 96, 104));
    ring.setColorAt(1.0, QColor(30, 31, 34));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    QRadialGradient cone(c, r * 0.82);
    const QColor coneBase = bright ? QColor(64, 66, 72) : QColor(48, 50, 55);
    cone.setColorAt(0.0, coneBase.lighter(140));
    cone.setColorAt(0.55, coneBase);
    cone.setColorAt(1.0, QColor(14, 15, 16));
    p.setBrush(cone);
    p.drawEllipse(c, r * 0.8, r * 0.8);
    QRadialGradient cap(c - QPointF(r * 0.1, r * 0.1), r * 0.3);
    cap.setColorAt(0.0, QColor(140, 146, 156));
    cap.setColorAt(1.0, QColor(40, 42, 46));
    p.setBrush(cap);
    p.drawEllipse(c, r * 0.26, r * 0.26);
    p.restore();
}

void DrawHorn(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 210));
    p.drawRoundedRect(r.adjusted(-1.0, -1.0, 1.0, 1.0), 3.0, 3.0);
    QLinearGradient flare(r.topLeft(), r.bottomLeft());
    flare.setColorAt(0.0, QColor(70, 74, 80));
    flare.setColorAt(1.0, QColor(26, 27, 30));
    p.setBrush(flare);
    p.drawRoundedRect(r, 2.5, 2.5);
    // The flare narrows to a dark throat.
    const QRectF throat(r.center().x() - r.width() * 0.14, r.center().y() - r.height() * 0.18, r.width() * 0.28,
                        r.height() * 0.36);
    QRadialGradient deep(throat.center(), throat.width());
    deep.setColorAt(0.0, QColor(4, 4, 5));
    deep.setColorAt(1.0, QColor(34, 36, 40));
    p.setBrush(deep);
    p.drawRoundedRect(throat, 1.5, 1.5);
    p.restore();
}

void DrawCabinet(QPainter& p, const Cabinet& cab, bool bright)
{
    // The three box shapes end at y = 48.5, so the cabinets stand on one line. A bass cabinet with
    // one woofer starts at 10.5 and is 38 px square; with two it starts at 4.5 and is 44 px high.
    const QRectF body = cab.sub ? QRectF(5.5, cab.woofers > 1 ? 4.5 : 10.5, 38.0, cab.woofers > 1 ? 44.0 : 38.0)
                                : QRectF(9.5, 4.5, 30.0, 44.0);
    p.save();
    p.setPen(QPen(QColor(6, 6, 7), 1.0));
    QLinearGradient wood(body.topLeft(), body.topRight());
    const QColor shell = bright ? QColor(70, 73, 79) : QColor(52, 54, 59);
    wood.setColorAt(0.0, shell.lighter(125));
    wood.setColorAt(0.5, shell);
    wood.setColorAt(1.0, shell.darker(135));
    p.setBrush(wood);
    QPainterPath outline;
    if (cab.sub) {
        outline.addRoundedRect(body, 2.0, 2.0);
    } else {
        // A trapezoid top cabinet, narrower at the back edges.
        outline.moveTo(body.left() + 2.0, body.top());
        outline.lineTo(body.right() - 2.0, body.top());
        outline.lineTo(body.right(), body.top() + 6.0);
        outline.lineTo(body.right(), body.bottom());
        outline.lineTo(body.left(), body.bottom());
        outline.lineTo(body.left(), body.top() + 6.0);
        outline.closeSubpath();
    }
    p.drawPath(outline);

    // Baffle: a slightly darker front with a highlight along its top edge.
    const QRectF baffle = body.adjusted(2.5, cab.sub ? 2.5 : 4.5, -2.5, -2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 23, 26));
    p.drawRoundedRect(baffle, 1.5, 1.5);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
    p.drawLine(QPointF(body.left() + 2.0, body.top() + 0.5), QPointF(body.right() - 2.0, body.top() + 0.5));

    const qreal cx = baffle.center().x();
    if (cab.sub) {
        // The baffle is split into equal parts with a woofer in the middle of each. For the double
        // 18 it is 39 px high, so the centres lie 19.5 px apart; the radius of 9.5 leaves half a
        // pixel between the surrounds.
        const qreal step = baffle.height() / cab.woofers;
        for (int i = 0; i < cab.woofers; ++i) {
            const qreal cy = baffle.top() + step * (i + 0.5);
            DrawWoofer(p, QPointF(cx, cy), cab.coneRadius, bright);
        }
        // Bass ports in the baffle's lower corners.
        p.setPen(Qt::NoPen);
        // Painted after the woofers, because the mounting ring of the largest cone reaches into
        // these corners.
        p.setBrush(QColor(0, 0, 0));
        p.drawRoundedRect(QRectF(baffle.left() + 1.0, baffle.bottom() - 4.0, 5.0, 3.0), 1.0, 1.0);
        p.drawRoundedRect(QRectF(baffle.right() - 6.0, baffle.bottom() - 4.0, 5.0, 3.0), 1.0, 1.0);
    } else {
        // The horn comes first because a big woofer overlaps it: it ends at y = 20, while the T15
        // surround, centred at 30.5 with radius 12.5, starts at 18.
        DrawHorn(p, QRectF(baffle.left() + 3.0, baffle.top() + 2.0, baffle.width() - 6.0, 9.0));
        DrawWoofer(p, QPointF(cx, baffle.bottom() - cab.coneRadius - 3.0), cab.coneRadius, bright);
    }
    p.restore();
}

void DrawIconFrame(QPainter& p, const Cabinet& cab, Mark mark)
{
    // The inset of 1.5 px leaves room for the widest outline. The 2 px pen of the current icon
    // reaches 1 px outward and still ends inside the frame.
    const QRectF tile(1.5, 1.5, kIconWidth - 3.0, kIconHeight - 3.0);
    p.save();
    if (mark == Mark::Normal) {
        p.setPen(QPen(QColor(70, 74, 80), 1.0));
        QLinearGradient back(tile.topLeft(), tile.bottomLeft());
        back.setColorAt(0.0, QColor(44, 46, 51));
        back.setColorAt(1.0, QColor(30, 31, 35));
        p.setBrush(back);
    } else {
        const QColor c = MarkColour(mark);
        QColor glow = c;
        glow.setAlpha(mark == Mark::Current ? 90 : 60);
        QLinearGradient back(tile.topLeft(), tile.bottomLeft());
        back.setColorAt(0.0, glow);
        back.setColorAt(1.0, QColor(30, 31, 35));
        p.setPen(QPen(c, mark == Mark::Current ? 2.0 : 1.5));
        p.setBrush(back);
    }
    p.drawRoundedRect(tile, 4.0, 4.0);

    // Just the current icon gets the brighter cabinet; a linked one differs from a normal one by
    // its tile, outline and LED.
    DrawCabinet(p, cab, mark == Mark::Current);

    // Foot: badge window, selection LED and the cabinet's size mark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(kBadge.adjusted(-1.0, -1.0, 1.0, 1.0), 2.0, 2.0);
    // This is the colour the badge strip is blended against, so the two have to be changed
    // together.
    p.setBrush(style::kPanelShadow);
    p.drawRect(kBadge);
    DrawLed(p, QPointF(8.5, 55.5), 2.2, MarkColour(mark), mark != Mark::Normal);
    // One type size for every mark; a long mark is narrowed, not shrunk.
    QFont font = style::CaptionFont(8);
    // Set before the width is measured, as spacing would count towards the advance.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    const QRectF tagBox(26, 50, 20, 11);
    const qreal advance = QFontMetricsF(font).horizontalAdvance(cab.tag);
    // A mark with an advance of 25 px in the 20 px box gives 0.8; one that fits keeps 1.0.
    const qreal squeeze = advance > tagBox.width() ? tagBox.width() / advance : 1.0;
    p.setFont(font);
    p.setPen(mark == Mark::Current ? style::kAccent.lighter(120) : style::kLabel);
    // Moving the origin to the centre of the box first makes the scaling shrink the text towards
    // that centre and not towards the left edge.
    p.translate(tagBox.center().x(), 0.0);
    p.scale(squeeze, 1.0);
    // The width is divided by the squeeze to undo the scaling: 20 / 0.8 = 25 units hold the whole
    // text and come out 20 px wide.
    p.drawText(QRectF(-tagBox.width() / squeeze / 2.0, tagBox.top(), tagBox.width() / squeeze, tagBox.height()),
               Qt::AlignCenter, cab.tag);
    p.restore();
}

QImage IconStrip(const Cabinet& cab)
{
    return TransparentStrip(*cab.picture, style::kPanelShadow, [&cab](QPainter& p, int frame, const QRectF&) {
        const Mark mark = frame == 0 ? Mark::Normal : (frame == 1 ? Mark::Current : Mark::Linked);
        DrawIconFrame(p, cab, mark);
    });
}

} // namespace

void RegisterLoudspeakerIcons(std::vector<PictureDef>& out)
{
    const Cabinet cabinets[] = {
        {&skin::kIconCompactTop, QStringLiteral("T10"), false, 1, 10.0},
        {&skin::kIcon12Top, QStringLiteral("T12"), false, 1, 11.5},
        {&skin::kIcon15Top, QStringLiteral("T15"), false, 1, 12.5},
        {&skin::kIcon12Sub, QStringLiteral("S12"), true, 1, 13.0},
        {&skin::kIcon15Sub, QStringLiteral("S15"), true, 1, 14.5},
        {&skin::kIcon18Sub, QStringLiteral("S18"), true, 1, 16.0},
        {&skin::kIconDouble18Sub, QStringLiteral("2\u00d718"), true, 2, 9.5},
    };
    // Each cabinet is copied into its paint function, since the local table is gone when the
    // function returns.
    for (const Cabinet& cab : cabinets)
        out.push_back({cab.picture, [cab] { return IconStrip(cab); }});
}

} // namespace syspic
