// The edit panel's background (bitmap 136) and the start-up logo (bitmap 251).
// Every caption, scale and well is placed from the panel's control positions,
// so the numbers below are the controls' rectangles in panel coordinates.

#include "tools/skingen/Picture.h"
#include "tools/skingen/Style.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>

namespace {

namespace place = skin::edit;

// Sizes come from the picture catalogue, while many positions below are plain numbers: a new panel
// size changes the image but does not move those parts.
constexpr int kPanelWidth = skin::kEditBackground.Width();
constexpr int kPanelHeight = skin::kEditBackground.Height();
constexpr int kLogoWidth = skin::kLogo.Width();
constexpr int kLogoHeight = skin::kLogo.Height();

// Response graph window and its scale: 4 pixels per dB, 0 dB at y = 72.5,
// x = 174 * log10(f / 20), all relative to the window's top-left corner.
constexpr QRect kGraph = style::ToQRect(place::kEqGraph);
// The half pixel puts +18 dB at 72.5 - 72 = 0.5 and -18 dB at 144.5, which is the middle of a
// pixel row in both cases.
constexpr double kGraphZeroDb = 72.5;
constexpr double kGraphPixelsPerDb = 4.0;
// Three decades from 20 Hz to 20 kHz span 3 * 174 = 522 pixels.
constexpr double kGraphPixelsPerDecade = 174.0;

// Compressor curve window: 18 dB over 73 pixels each way.
constexpr QRect kCompGraph = style::ToQRect(place::kCompGraph);

constexpr int kBandPitch = place::kBandPitch;
constexpr int kBandCount = place::kBands;
constexpr int kKnobSize = skin::kKnob.frameWidth;
constexpr int kThumbLength = skin::kVerticalThumb.frameHeight;
// SlotStart and SlotEnd use one thumb length for vertical and horizontal faders alike, so the
// build stops if the two thumbs ever differ.
static_assert(skin::kHorizontalThumb.frameWidth == kThumbLength);

// Where a fader's thumb centre runs: from half a thumb inside one end of its
// slot to half a thumb inside the other.
constexpr double SlotStart(int from)
{
    // Dividing by 2.0 keeps the half pixel: a 23-pixel thumb in a slot starting at 100 has its
    // first centre at 111.5.
    return from + kThumbLength / 2.0;
}
constexpr double SlotEnd(int to)
{
    return to - kThumbLength / 2.0;
}
constexpr double Centre(int from, int to)
{
    return (from + to) / 2.0;
}

// Section frames (etched grooves).
constexpr QRect kMeterFrame(598, 8, 96, 184);
// Neighbouring frames share edges: this one ends at 194 + 270 = 464, where the high-pass and
// feedback frames begin, and kCompFrame ends at 383, where kLoudnessFrame begins. Moving one edge
// means changing the frames on both sides of it.
constexpr QRect kEqFrame(6, 194, 388, 270);
constexpr QRect kCompFrame(400, 194, 194, 189);
constexpr QRect kLoudnessFrame(400, 383, 194, 81);
constexpr QRect kLevelFrame(600, 194, 94, 270);
constexpr QRect kHighPassFrame(6, 464, 180, 94);
constexpr QRect kFeedbackFrame(186, 464, 208, 94);
constexpr QRect kDelayFrame(400, 464, 194, 94);
constexpr QRect kPresetFrame(600, 464, 94, 94);
constexpr QRect kBottomFrame(6, 562, 688, 50);

const QColor kGroove(12, 13, 15);
const QColor kGrooveLight(70, 74, 80);
const QColor kGraphGridStrong(62, 122, 74);
const QColor kGraphLabel(150, 196, 158);

// Takes two corners, not a corner and a size: Rect(14, 200, 64, 221) is 50 wide and 21 high.
QRectF Rect(double x0, double y0, double x1, double y1)
{
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// ---- text ------------------------------------------------------------------

// The caption font at the given size, made smaller until `text` fits `width`.
QFont FittedFont(const QString& text, int pixelSize, double width, bool bold = true)
{
    // Sizes from pixelSize down to 7 are measured and the first that fits wins. Size 6 is the
    // floor and is returned unmeasured, so a very long text can still be wider than `width`.
    for (int size = pixelSize; size > 6; --size) {
        const QFont font = bold ? style::CaptionFont(size) : style::LabelFont(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) {
            return font;
        }
    }
    return bold ? style::CaptionFont(6) : style::LabelFont(6);
}

// Uses the font exactly as given, without fitting it to the box. The dark copy one pixel lower is
// drawn first so that the coloured text lies on top of its own shadow.
void Label(QPainter& p, const QRectF& r, const QString& text, const QFont& font, int flags,
           const QColor& colour = style::kLabel)
{
    p.save();
    p.setFont(font);
    p.setPen(QColor(0, 0, 0, 140));
    p.drawText(r.translated(0.0, 1.0), flags, text);
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

void Label(QPainter& p, const QRectF& r, const QString& text, int pixelSize, int flags,
           const QColor& colour = style::kLabel)
{
    // Only the width of the box limits the size; the height is not checked.
    Label(p, r, text, FittedFont(text, pixelSize, r.width()), flags, colour);
}

// Unlike Label, this draws no shadow and never shrinks the text, so scale figures keep one size
// whatever their length. The caller has to give a box that is wide enough.
void Number(QPainter& p, const QRectF& r, const QString& text, int pixelSize, int flags,
            const QColor& colour = style::kLabel)
{
    p.save();
    p.setFont(style::LabelFont(pixelSize));
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

double TextWidth(const QString& text, const QFont& font)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// ---- metalwork -----------------------------------------------------------------

void HorizontalGroove(QPainter& p, double x0, double x1, double y)
{
    // An empty or reversed span draws nothing. This matters for SectionFrame, whose right-hand
    // piece of the top groove has no length left when the caption nearly fills the frame.
    if (x1 <= x0) {
        return;
    }
    p.fillRect(Rect(x0, y, x1, y + 1.0), kGroove);
    // The light line lies one pixel down and to the right of the dark one, which gives the etched
    // look. The groove is therefore two pixels thick and reaches one pixel past x1.
    p.fillRect(Rect(x0 + 1.0, y + 1.0, x1 + 1.0, y + 2.0), kGrooveLight);
}

void VerticalGroove(QPainter& p, double x, double y0, double y1)
{
    if (y1 <= y0) {
        return;
    }
    p.fillRect(Rect(x, y0, x + 1.0, y1), kGroove);
    p.fillRect(Rect(x + 1.0, y0 + 1.0, x + 2.0, y1 + 1.0), kGrooveLight);
}

// An etched frame; with a caption, the top groove breaks for the caption
// text, which sits centred on the groove near the left end.
void SectionFrame(QPainter& p, const QRect& r, const QString& caption = QString())
{
    const double left = r.left();
    const double top = r.top();
    // QRect::right() and bottom() name the last pixel inside, one less than left + width, so the
    // far edges are added up here. For kMeterFrame this gives 598 + 96 = 694, not 693.
    const double right = r.left() + r.width();
    const double bottom = r.top() + r.height();
    VerticalGroove(p, left, top, bottom);
    VerticalGroove(p, right, top, bottom);
    HorizontalGroove(p, left, right, bottom);
    if (caption.isEmpty()) {
        HorizontalGroove(p, left, right, top);
        return;
    }
    // The gap is measured at size 10 and the caption drawn at size 10 below; the two must change
    // together or the gap no longer suits the text.
    const QFont font = style::CaptionFont(10);
    const double textLeft = left + 8.0;
    const double textWidth = TextWidth(caption, font);
    // The groove stops 3 pixels before the text and resumes 3 pixels after it. With the frame's
    // left edge at 598 the text starts at 606 and the first piece ends at 603.
    HorizontalGroove(p, left, textLeft - 3.0, top);
    HorizontalGroove(p, textLeft + textWidth + 3.0, right, top);
    style::DrawCaption(p, Rect(textLeft, top - 6.0, textLeft + textWidth + 1.0, top + 7.0), caption, 10,
                       style::kCaption, Qt::AlignLeft | Qt::AlignVCenter);
}

// A backlit display window: black digits or text are drawn on it.
void LitWindow(QPainter& p, const QRectF& inner)
{
    // The window grows past `inner` by 2 pixels at the sides and 1 above and below, and the bevel
    // adds 2 more all round. A caller must leave 4 pixels free beside the rectangle and 3 above
    // and below it.
    const QRectF window = inner.adjusted(-2.0, -1.0, 2.0, 1.0);
    style::DrawBevel(p, window.adjusted(-2.0, -2.0, 2.0, 2.0), true, 2.0);
    QLinearGradient glow(window.topLeft(), window.bottomLeft());
    glow.setColorAt(0.0, style::kWellLit.lighter(112));
    glow.setColorAt(1.0, style::kWellLit.darker(106));
    p.fillRect(window, glow);
    // Painted after the glow, since it covers the window's own top row.
    p.fillRect(QRectF(window.left(), window.top(), window.width(), 1.0), style::kWellLitEdge);
}

void Screw(QPainter& p, const QPointF& c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(style::kPanelShadow);
    p.drawEllipse(c, 4.5, 4.5);
    // The highlight sits up and to the left of the centre, as if lit from there. The head's radius
    // of 3.6 inside the 4.5 disc leaves a dark ring 0.9 wide.
    QRadialGradient head(c - QPointF(1.2, 1.2), 4.5);
    head.setColorAt(0.0, QColor(150, 154, 160));
    head.setColorAt(1.0, QColor(62, 65, 70));
    p.setBrush(head);
    p.drawEllipse(c, 3.6, 3.6);
    p.setPen(QPen(QColor(24, 25, 28), 1.1));
    // The slot of the screw head, slightly tilted.
    p.drawLine(c + QPointF(-2.4, 1.4), c + QPointF(2.4, -1.4));
    p.restore();
}

// ---- controls' scales ------------------------------------------------------------

// Scale dots around a knob: 270 degrees, lower left (minimum) through the top
// to lower right (maximum), the sweep of the knob's pointer.
void KnobScale(QPainter& p, const QPoint& knobTopLeft, int dots)
{
    // `knobTopLeft` is the corner of the knob's frame, so half a frame leads to the pivot around
    // which the dots are laid.
    const QPointF c(knobTopLeft.x() + kKnobSize / 2.0, knobTopLeft.y() + kKnobSize / 2.0);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(c + QPointF(0.0, 0.8), 12.6, 12.6);
    for (int i = 0; i < dots; ++i) {
        // Needs at least 2 dots, because dots - 1 is the divisor. With 11 dots the step is 27
        // degrees: dot 0 is at -135, dot 5 at 0 and dot 10 at 135.
        const double degrees = -135.0 + 270.0 * i / (dots - 1);
        const double a = degrees * M_PI / 180.0;
        // The angle runs clockwise from the top, hence sine for x and minus cosine for y, which
        // grows downwards. At -135 degrees the dot lands about 10.6 pixels left of the centre and
        // 10.6 below it.
        const QPointF at(c.x() + 15.0 * std::sin(a), c.y() - 15.0 * std::cos(a));
        // The middle dot points straight up only for an odd count, such as the 11 and 7 used here.
        const bool major = i == 0 || i == dots - 1 || i == (dots - 1) / 2;
        p.setBrush(major ? style::kCaption : style::kLabel.darker(125));
        p.drawEllipse(at, major ? 1.25 : 0.85, major ? 1.25 : 0.85);
    }
    p.restore();
}

// The slot a vertical fader's thumb runs in, its centre travel from yTop to yBottom.
void VerticalSlot(QPainter& p, double cx, double yTop, double yBottom)
{
    // yTop and yBottom are thumb centres, so the slot runs 4 pixels past each of them and does not
    // end right at the last position.
    const QRectF slot(cx - 2.5, yTop - 4.0, 5.0, yBottom - yTop + 8.0);
    p.fillRect(slot.adjusted(-1.0, -1.0, 1.0, 1.0), style::kPanelShadow);
    QLinearGradient inside(slot.topLeft(), slot.topRight());
    inside.setColorAt(0.0, QColor(4, 4, 5));
    inside.setColorAt(1.0, QColor(30, 32, 35));
    p.fillRect(slot, inside);
    // A light line directly below the dark rim makes the slot look sunk into the metal.
    p.fillRect(QRectF(slot.left() - 1.0, slot.bottom() + 1.0, slot.width() + 2.0, 1.0), style::kPanelLight);
}

// The counterpart of VerticalSlot with the axes swapped: the shading runs from top to bottom,
// while the light line stays under the slot.
void HorizontalSlot(QPainter& p, double cy, double xLeft, double xRight)
{
    const QRectF slot(xLeft - 4.0, cy - 2.5, xRight - xLeft + 8.0, 5.0);
    p.fillRect(slot.adjusted(-1.0, -1.0, 1.0, 1.0), style::kPanelShadow);
    QLinearGradient inside(slot.topLeft(), slot.bottomLeft());
    inside.setColorAt(0.0, QColor(4, 4, 5));
    inside.setColorAt(1.0, QColor(30, 32, 35));
    p.fillRect(slot, inside);
    p.fillRect(QRectF(slot.left(), slot.bottom() + 1.0, slot.width() + 1.0, 1.0), style::kPanelLight);
}

void Tick(QPainter& p, double x0, double x1, double y, const QColor& colour)
{
    // Both edges come from the same floor, so the tick fills exactly one pixel row. A y of 250.5
    // paints row 250, where the raw value would smear over two rows.
    p.fillRect(Rect(x0, std::floor(y), x1, std::floor(y) + 1.0), colour);
}

// ---- the response graph -----------------------------------------------------------

double GraphColumn(double hertz)
{
    // `hertz` must be above zero. 20 Hz gives 0, 200 Hz gives 174 and 1000 Hz about 295.6,
    // measured from the window's left edge.
    return kGraphPixelsPerDecade * std::log10(hertz / 20.0);
}

void DrawResponseGraph(QPainter& p)
{
    const QRectF window(kGraph);
    // The bevel is drawn 3 pixels larger than the window and before it, so the background fill
    // leaves just the rim visible.
    style::DrawBevel(p, window.adjusted(-3.0, -3.0, 3.0, 3.0), true, 3.0);
    p.fillRect(window, style::kGraphBack);

    p.save();
    // Switched off so that the one-pixel grid lines stay crisp; restore() below brings smoothing
    // back for the labels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Vertical lines at the labelled frequencies.
    struct Mark {
        double hertz;
        const char* text;
    };
    const std::array<Mark, 16> marks{{{20, "20"},
                                      {30, "30"},
                                      {40, "40"},
                                      {50, "50"},
                                      {100, "100"},
                                      {200, "200"},
                                      {300, "300"},
                                      {400, "400"},
                                      {500, "500"},
                                      {1000, "1k"},
                                      {2000, "2k"},
                                      {3000, "3k"},
                                      {4000, "4k"},
                                      {5000, "5k"},
                                      {10000, "10k"},
                                      {20000, "20k"}}};
    for (const Mark& m : marks) {
        // Rounded to a whole column: 1 kHz at 295.6 goes to 296. The label loop below rounds in
        // the same way, which keeps each figure under its line.
        const double column = std::round(GraphColumn(m.hertz));
        // Powers of ten get the stronger colour. Comparing doubles with == is exact here, since
        // the marks are whole numbers written as literals.
        const bool decade = m.hertz == 100 || m.hertz == 1000 || m.hertz == 10000;
        p.fillRect(QRectF(kGraph.left() + column, kGraph.top(), 1.0, kGraph.height()),
                   decade ? kGraphGridStrong : style::kGraphGrid);
    }
    // Horizontal lines every 3 dB from +18 to -18; 0 dB brightest.
    for (int db = 18; db >= -18; db -= 3) {
        // With the half pixel in kGraphZeroDb, floor gives row 0 for +18 dB, row 72 for 0 dB and
        // row 144 for -18 dB.
        const double row = std::floor(kGraphZeroDb - kGraphPixelsPerDb * db);
        // Multiples of 6 are stronger than the 3 dB lines between them. The remainder test also
        // works below zero: -12 % 6 is 0 and -9 % 6 is -3.
        const QColor colour = db == 0 ? QColor(96, 170, 108) : (db % 6 == 0 ? kGraphGridStrong : style::kGraphGrid);
        p.fillRect(QRectF(kGraph.left(), kGraph.top() + row, kGraph.width(), 1.0), colour);
    }
    p.restore();

    // Decibel labels left of the window, frequency labels under it.
    for (int db = 18; db >= -18; db -= 3) {
        // Repeats the row formula of the grid lines and adds 0.5, so the 12-pixel text box is
        // centred on the middle of its line.
        const double y = kGraph.top() + std::floor(kGraphZeroDb - kGraphPixelsPerDb * db) + 0.5;
        // Positive values need their plus sign added; QString::number already writes the minus.
        const QString text = db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db);
        Number(p, Rect(20.0, y - 6.0, 49.0, y + 6.0), text, 8, Qt::AlignRight | Qt::AlignVCenter,
               db == 0 ? style::kCaption : kGraphLabel);
    }
    for (const Mark& m : marks) {
        const double x = kGraph.left() + std::round(GraphColumn(m.hertz)) + 0.5;
        // The boxes are 28 pixels wide, but the 40 and 50 Hz lines are only 17 apart. Neighbouring
        // boxes overlap, so the figures have to stay short to keep clear of each other.
        Number(p, Rect(x - 14.0, 178.0, x + 14.0, 188.0), QString::fromLatin1(m.text), 8, Qt::AlignCenter, kGraphLabel);
    }
    Label(p, Rect(20.0, 12.0, 49.0, 24.0), QStringLiteral("dB"), 9, Qt::AlignRight | Qt::AlignVCenter);
    Label(p, Rect(562.0, 12.0, 590.0, 24.0), QStringLiteral("Hz"), 9, Qt::AlignRight | Qt::AlignVCenter);
}

// ---- sections ---------------------------------------------------------------------

void DrawMeter(QPainter& p)
{
    SectionFrame(p, kMeterFrame, QStringLiteral("METER"));
    struct Row {
        int y;
        const char* text;
    };
    // Entry i belongs to the lamp at kMeterLampY[i], so the order of the texts must follow the
    // order of the lamps.
    const std::array<const char*, 8> texts{"-30", "-24", "-18", "-12", "-6", "CLIP", "COMP L", "COMP H"};
    const double lampHeight = skin::kGreenLamp.frameHeight;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const double y = place::kMeterLampY.at(i);
        // The box is as high as a lamp and ends 5 pixels left of it, which centres the text on the
        // lamp's height.
        Label(p, Rect(602.0, y, place::kMeterLampX - 5.0, y + lampHeight), QString::fromLatin1(texts[i]), 9,
              Qt::AlignRight | Qt::AlignVCenter);
    }
    // The level lamps stand on a ladder that ends at CLIP; the compressor lamps apart.
    p.fillRect(Rect(672.0, 90.0, 674.0, 176.0), style::kPanelShadow);
    p.fillRect(Rect(674.0, 90.0, 675.0, 176.0), style::kPanelLight.darker(140));
    // Six rungs, 17 pixels apart, for the six texts from -30 to CLIP. They are fixed numbers, as
    // is the rail ending at 176 just below the last rung, so moving the lamps in the place
    // constants does not move the ladder.
    for (int y : {90, 107, 124, 141, 158, 175}) {
        p.fillRect(Rect(668.0, y, 674.0, y + 1.0), style::kPanelShadow);
    }
    Number(p, Rect(676.0, 84.0, 694.0, 96.0), QStringLiteral("dB"), 7, Qt::AlignLeft | Qt::AlignVCenter);
    // Separates the compressor lamps from the ladder and stops 6 pixels short of the frame on both
    // sides.
    HorizontalGroove(p, 604.0, 688.0, 78.0);
}

void DrawBandColumn(QPainter& p, int k)
{
    // The shift serves just the badge. The knobs, the fader and the type symbol get theirs from
    // place::OfBand, so both ways must use the same pitch.
    const int dx = kBandPitch * k;
    // Band number beside the ON button, in the style of the graph's markers.
    const QPointF badge(76.0 + dx, 210.5);
    p.save();
    p.setPen(QPen(style::kAccent, 1.2));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(badge, 6.0, 6.0);
    p.restore();
    // `k` counts from 0 while the panel shows bands from 1. The text box is centred half a pixel
    // above the badge's centre.
    Label(p, QRectF(badge.x() - 6.0, badge.y() - 6.5, 12.0, 12.0), QString::number(k + 1), 9, Qt::AlignCenter,
          style::kAccent);

    // Bands 2 to 5 are always parametric: a fixed, dimmed bell symbol stands
    // where bands 1 and 6 have their type selector.
    if (k != 0 && k != kBandCount - 1) {
        // The area the type selector would occupy in this column, so the symbol lines up with the
        // real selectors of the outer bands.
        const QRectF r(style::ToQRectF(skin::FrameAt(skin::kEqTypes, place::OfBand(place::kBandType, k))));
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bell;
        // Two mirrored curves meet at the peak, 3 pixels below the top. The control points next to
        // the peak share its height, which makes the curve level there and hides the join.
        bell.moveTo(r.left() + 5.0, r.bottom() - 5.0);
        bell.cubicTo(r.center().x() - 6.0, r.bottom() - 5.0, r.center().x() - 4.0, r.top() + 3.0, r.center().x(),
                     r.top() + 3.0);
        bell.cubicTo(r.center().x() + 4.0, r.top() + 3.0, r.center().x() + 6.0, r.bottom() - 5.0, r.right() - 5.0,
                     r.bottom() - 5.0);
        p.setPen(QPen(style::kLabel.darker(150), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bell);
        p.restore();
    }

    const Point q = place::OfBand(place::kBandQ, k);
    const Point freq = place::OfBand(place::kBandFreq, k);
    // Both knobs have 11 dots, so their scales have a dot straight up at the middle setting.
    KnobScale(p, QPoint(q.x, q.y), 11);
    KnobScale(p, QPoint(freq.x, freq.y), 11);

    // Gain fader: 18 x 119 with a 23-pixel thumb, 4 pixels per dB, +12 at the top.
    const auto gain = place::OfBand(place::kBandGain, k);
    const double cx = Centre(gain.left, gain.right);
    const double top = SlotStart(gain.top);
    const double bottom = SlotEnd(gain.bottom);
    for (int db = 12; db >= -12; db -= 3) {
        // Measured from the thumb's centre at the top: +12 dB is at 0, 0 dB at 48 and -12 dB at
        // 96. That is also the travel, 119 - 23 = 96, so the last tick meets the lower end.
        const double y = top + (12 - db) * 4.0;
        const bool major = db % 6 == 0;
        const QColor c = db == 0 ? style::kCaption : (major ? style::kLabel : style::kLabel.darker(140));
        // The ticks start 10 pixels from the centre line, outside the 18-pixel fader, which would
        // otherwise cover them. Every second tick, at multiples of 6 dB, is 2 pixels longer.
        Tick(p, cx - (major ? 16.0 : 14.0), cx - 10.0, y, c);
        Tick(p, cx + 11.0, cx + (major ? 17.0 : 15.0), y, c);
    }
    VerticalSlot(p, cx, top, bottom);
}

void DrawEqSection(QPainter& p)
{
    SectionFrame(p, kEqFrame, QStringLiteral("EQS"));
    const int right = Qt::AlignLeft | Qt::AlignVCenter;
    // These boxes end at x = 64, short of band 1's badge, whose circle spans 70 to 82.
    Label(p, Rect(14.0, 200.0, 64.0, 221.0), QStringLiteral("ON"), 9, right);
    Label(p, Rect(14.0, 225.0, 64.0, 243.0), QStringLiteral("TYPE"), 9, right);
    Label(p, Rect(14.0, 257.0, 64.0, 280.0), QStringLiteral("Q"), 9, right);
    Label(p, Rect(14.0, 305.0, 64.0, 328.0), QStringLiteral("FREQ"), 9, right);
    Label(p, Rect(14.0, 336.0, 64.0, 348.0), QStringLiteral("GAIN"), 9, right);
    for (int k = 0; k < kBandCount; ++k) {
        DrawBandColumn(p, k);
    }
    // Gain scale in dB beside band 1.
    const double top = SlotStart(place::kBandGain.top);
    for (int db = 12; db >= -12; db -= 6) {
        // Same top and 4 pixels per dB as the ticks in DrawBandColumn; a change of scale has to be
        // made in both. In steps of 6 dB the figures fall 24 pixels apart.
        const double y = top + (12 - db) * 4.0 + 0.5;
        const QString text = db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db);
        Number(p, Rect(30.0, y - 6.0, 70.0, y + 6.0), text, 8, Qt::AlignRight | Qt::AlignVCenter,
               db == 0 ? style::kCaption : style::kLabel);
    }
}

// Labels under the three lamps of a mode row and under the push button that
// steps them, in the row whose lamps and key stand at `row`.
void ModeRowLabels(QPainter& p, int row, const QString& button, const std::array<QString, 3>& lamps)
{
    const double y = row + 20.0;
    const double key = place::kModeKeyX;
    // The box is 45 pixels wide around a centre 12.5 pixels right of kModeKeyX, so a caption may
    // stick out evenly on both sides of the key.
    Label(p, Rect(key - 10.0, y, key + 35.0, y + 10.0), button, 8, Qt::AlignCenter);
    // Lamps stand 25 pixels apart: a tight bold face keeps their labels apart.
    QFont font = style::CaptionFont(7);
    // Absolute spacing of 0 replaces whatever letter spacing the caption font came with.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const double centre = place::kModeLampX.at(i) + skin::kRedLamp.frameWidth / 2.0;
        // Boxes of 26 pixels at a pitch of 25 overlap by one. Passing a ready font selects the
        // Label that does not shrink text, so all three labels keep the same size.
        Label(p, Rect(centre - 13.0, y, centre + 13.0, y + 10.0), lamps[i], font, Qt::AlignCenter);
    }
}

void DrawCompressor(QPainter& p)
{
    SectionFrame(p, kCompFrame, QStringLiteral("MASTER MULTICOMP"));
    Label(p, Rect(520.0, 200.0, 558.0, 221.0), QStringLiteral("ON"), 9, Qt::AlignRight | Qt::AlignVCenter);

    // Curve window: output against input, grid every 6 dB, unity line dimmed.
    const QRectF window(kCompGraph);
    style::DrawBevel(p, window.adjusted(-3.0, -3.0, 3.0, 3.0), true, 3.0);
    p.fillRect(window, style::kGraphBack);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 1; i < 3; ++i) {
        // Thirds of the 73-pixel window, cut to whole pixels: the lines fall at 24 and 48.
        const double offset = std::floor(i * 73.0 / 3.0);
        p.fillRect(QRectF(window.left() + offset, window.top(), 1.0, window.height()), style::kGraphGrid);
        p.fillRect(QRectF(window.left(), window.top() + offset, window.width(), 1.0), style::kGraphGrid);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(36, 70, 44), 1.0, Qt::DotLine));
    // From the lower left to the upper right corner, where output equals input. The half-pixel
    // insets put the ends on pixel centres; smoothing is on again because the line is diagonal.
    p.drawLine(QPointF(window.left() + 0.5, window.bottom() - 0.5), QPointF(window.right() - 0.5, window.top() + 0.5));
    p.restore();
    const int rightAlign = Qt::AlignRight | Qt::AlignVCenter;
    Number(p, Rect(470.0, 227.0, 500.0, 239.0), QStringLiteral("0 dB"), 7, rightAlign);
    Number(p, Rect(470.0, 298.0, 500.0, 310.0), QStringLiteral("-18"), 7, rightAlign);

    // Threshold fader: 71 wide, 23-pixel thumb, 4 pixels per dB from -12 to 0.
    const double left = SlotStart(place::kThreshold.left);
    const double cy = Centre(place::kThreshold.top, place::kThreshold.bottom);
    for (int db = -12; db <= 0; db += 3) {
        // -12 dB is at the left end, -6 dB 24 pixels on and 0 dB at 48, equal to the travel of 71
        // - 23. The floor keeps each tick on one pixel column.
        const double x = std::floor(left + (db + 12) * 4.0);
        const bool major = db % 6 == 0;
        p.fillRect(Rect(x, cy - (major ? 15.0 : 13.0), x + 1.0, cy - 10.0),
                   major ? style::kLabel : style::kLabel.darker(140));
        if (major) {
            // Only -12, -6 and 0 get a figure. The box runs from x - 10 to x + 11, so its centre
            // is the middle of the one-pixel tick.
            Number(p, Rect(x - 10.0, 308.0, x + 11.0, 318.0), QString::number(db), 8, Qt::AlignCenter);
        }
    }
    // The 48 is 12 dB at 4 pixels each, the same scale as the ticks; both must change together.
    HorizontalSlot(p, cy, left, left + 48.0);
    Label(p, Rect(440.0, 326.0, 513.0, 344.0), QStringLiteral("THRESH"), 9, rightAlign);

    ModeRowLabels(p, place::kCompModeY, QStringLiteral("MODE"),
                  {QStringLiteral("SOFT"), QStringLiteral("NORM"), QStringLiteral("HARD")});
}

void DrawLoudness(QPainter& p)
{
    SectionFrame(p, kLoudnessFrame, QStringLiteral("DYNAMIC LOUDNESS"));
    Label(p, Rect(520.0, 390.0, 558.0, 411.0), QStringLiteral("ON"), 9, Qt::AlignRight | Qt::AlignVCenter);
    ModeRowLabels(p, place::kLoudnessModeY, QStringLiteral("MODE"),
                  {QStringLiteral("SOFT"), QStringLiteral("NORM"), QStringLiteral("HARD")});
}

void DrawLevel(QPainter& p)
{
    SectionFrame(p, kLevelFrame, QStringLiteral("LEVEL"));
    // Fader 18 x 239, 23-pixel thumb: 4 pixels per level index, 0 dB at the top.
    const double cx = Centre(place::kLevel.left, place::kLevel.right);
    // The travel is 239 - 23 = 216 pixels, which holds 54 index steps of 4 pixels.
    const double top = SlotStart(place::kLevel.top);
    const double bottom = SlotEnd(place::kLevel.bottom);
    struct Mark {
        int index;
        const char* text;
    };
    // Marks are placed by index, not by decibel. Up to index 30 one step is 1 dB; from 30 to 35 it
    // is 2 dB, and from 47 to 54 the scale drops 40 dB in 7 steps. Index 54 lies 216 pixels down,
    // at the lower end of the travel.
    const std::array<Mark, 8> marks{
        {{0, "0"}, {10, "-10"}, {20, "-20"}, {30, "-30"}, {35, "-40"}, {42, "-60"}, {47, "-80"}, {54, "-120"}}};
    // Minor ticks every 2 dB over the linear part of the scale (indices 0..30).
    for (int index = 2; index < 30; index += 2) {
        // Indices 10 and 20 are left out because the labelled marks below draw their own, longer
        // ticks there.
        if (index % 10 != 0) {
            Tick(p, cx + 11.0, cx + 15.0, top + index * 4.0, style::kLabel.darker(150));
        }
    }
    for (const Mark& m : marks) {
        const double y = top + m.index * 4.0;
        Tick(p, cx - 17.0, cx - 10.0, y, m.index == 0 ? style::kCaption : style::kLabel);
        // One pixel further out than on the left, because a tick's right edge is exclusive and the
        // centre line itself takes up a pixel.
        Tick(p, cx + 11.0, cx + 18.0, y, m.index == 0 ? style::kCaption : style::kLabel);
        Number(p, Rect(604.0, y - 6.0 + 0.5, 632.0, y + 6.0 + 0.5), QString::fromLatin1(m.text), 8,
               Qt::AlignRight | Qt::AlignVCenter, m.index == 0 ? style::kCaption : style::kLabel);
    }
    Number(p, Rect(662.0, 206.0, 690.0, 218.0), QStringLiteral("dB"), 8, Qt::AlignRight | Qt::AlignVCenter);
    VerticalSlot(p, cx, top, bottom);
}

void DrawHighPass(QPainter& p)
{
    SectionFrame(p, kHighPassFrame, QStringLiteral("HI PASS"));
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    Label(p, Rect(14.0, 466.0, 80.0, 487.0), QStringLiteral("ON"), 9, Qt::AlignRight | Qt::AlignVCenter);
    Label(p, Rect(14.0, 508.0, 70.0, 531.0), QStringLiteral("FREQ"), 9, Qt::AlignRight | Qt::AlignVCenter);
    // Seven dots stand 45 degrees apart, and the fourth points straight up, where the figure 110
    // is written.
    KnobScale(p, QPoint(place::kXoverFreq.x, place::kXoverFreq.y), 7);
    // Knob range 80 to 140 Hz: labels at the ends of its scale.
    Number(p, Rect(54.0, 532.0, 80.0, 542.0), QStringLiteral("80"), 8, Qt::AlignRight | Qt::AlignVCenter);
    Number(p, Rect(96.0, 532.0, 130.0, 542.0), QStringLiteral("140 Hz"), 8, left);
    Number(p, Rect(72.0, 493.0, 103.0, 502.0), QStringLiteral("110"), 8, Qt::AlignCenter, style::kLabel.darker(115));
}

void DrawFeedbackRemover(QPainter& p)
{
    // Drawn without a caption, so the top groove is unbroken; the two-line title stands inside the
    // frame instead.
    SectionFrame(p, kFeedbackFrame);
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    style::DrawCaption(p, Rect(194.0, 465.0, 354.0, 476.0), QStringLiteral("AUTOMATIC FEEDBACK"), 10, style::kCaption,
                       left);
    style::DrawCaption(p, Rect(194.0, 475.0, 354.0, 486.0), QStringLiteral("REMOVER"), 10, style::kCaption, left);
    // Release time: a backlit window under the black text of its label.
    LitWindow(p, style::ToQRectF(place::kReleaseTime));
    Label(p, Rect(190.0, 486.0, 258.0, 495.0), QStringLiteral("RELEASE TIME"), 7, Qt::AlignCenter);
    Label(p, Rect(188.0, 541.0, 250.0, 551.0), QStringLiteral("FILTERS CLEAR"), 7, Qt::AlignCenter);
    // The twelve filter lamps sit on a shared dark rail.
    p.fillRect(Rect(240.0, 494.0, 391.0, 543.0), QColor(0, 0, 0, 50));
    style::DrawBevel(p, Rect(240.0, 494.0, 391.0, 543.0), true, 1.0);
}

void DrawDelay(QPainter& p)
{
    SectionFrame(p, kDelayFrame, QStringLiteral("MASTER DELAY"));
    // The lit window must be in the background, since the delay figure is shown over it.
    LitWindow(p, style::ToQRectF(place::kDelayDisplay));
    ModeRowLabels(p, place::kDelayUnitY, QStringLiteral("UNIT"),
                  {QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("FEET")});
}

void DrawPresets(QPainter& p)
{
    SectionFrame(p, kPresetFrame);
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    // The three rows stand 23 pixels apart, and the labels end at x = 647, right-aligned towards
    // their buttons.
    Label(p, Rect(601.0, 466.0, 647.0, 487.0), QStringLiteral("USER"), 9, right);
    Label(p, Rect(601.0, 489.0, 647.0, 510.0), QStringLiteral("SIDE"), 9, right);
    Label(p, Rect(601.0, 512.0, 647.0, 533.0), QStringLiteral("MONITOR"), 9, right);
    style::DrawCaption(p, Rect(604.0, 538.0, 690.0, 554.0), QStringLiteral("USER"), 9);
}

void DrawBottomStrip(QPainter& p)
{
    SectionFrame(p, kBottomFrame);
    const int right = Qt::AlignRight | Qt::AlignVCenter;
    style::DrawCaption(p, Rect(12.0, 571.0, 63.0, 591.0), QStringLiteral("MODE"), 10, style::kCaption, right);
    style::DrawCaption(p, Rect(200.0, 571.0, 265.0, 591.0), QStringLiteral("GROUP"), 10, style::kCaption, right);
    style::DrawCaption(p, Rect(380.0, 571.0, 441.0, 591.0), QStringLiteral("NAME"), 10, style::kCaption, right);
    LitWindow(p, style::ToQRectF(place::kGroupDisplay));
    // Given in plain numbers, unlike the group window above. With the borders LitWindow adds, it
    // covers 445 to 585 across and 570 to 590 down.
    LitWindow(p, Rect(449.0, 573.0, 581.0, 587.0));
    // Five decorative slots at a pitch of 8: 3 dark pixels, 1 light pixel set one lower, then 4 of
    // bare metal.
    for (double x : {604.0, 612.0, 620.0, 628.0, 636.0}) {
        p.fillRect(Rect(x, 576.0, x + 3.0, 596.0), style::kPanelShadow);
        p.fillRect(Rect(x + 3.0, 577.0, x + 4.0, 597.0), style::kPanelLight.darker(130));
    }
    Screw(p, QPointF(664.0, 587.0));
    Screw(p, QPointF(682.0, 587.0));
}

QImage DrawEditPanel()
{
    // A new QImage holds undefined pixels and this format has no transparency, so the metal fill
    // below must cover the whole area before anything else is drawn.
    QImage image(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    style::FillMetal(p, QRectF(0, 0, kPanelWidth, kPanelHeight), style::kPanelDark);
    DrawResponseGraph(p);
    DrawMeter(p);
    DrawEqSection(p);
    DrawCompressor(p);
    DrawLoudness(p);
    DrawLevel(p);
    DrawHighPass(p);
    DrawFeedbackRemover(p);
    DrawDelay(p);
    DrawPresets(p);
    DrawBottomStrip(p);
    // The painter has to let go of the image before the pixel is set directly and the image is
    // returned.
    p.end();
    // Keep the corner pixel the plain panel colour.
    image.setPixelColor(0, 0, style::kPanelDark);
    return image;
}

// ---- logo ------------------------------------------------------------------------

void DrawEmblem(QPainter& p, const QPointF& c, double radius)
{
    p.save();
    // Amber ring.
    QRadialGradient ring(c - QPointF(radius * 0.3, radius * 0.3), radius * 1.3);
    ring.setColorAt(0.0, style::kAccent.lighter(130));
    ring.setColorAt(1.0, style::kAccent.darker(170));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, radius, radius);
    // Loudspeaker cone inside.
    QRadialGradient cone(c, radius * 0.8);
    cone.setColorAt(0.0, QColor(70, 74, 80));
    cone.setColorAt(0.55, QColor(22, 23, 26));
    cone.setColorAt(1.0, QColor(44, 46, 50));
    p.setBrush(cone);
    p.drawEllipse(c, radius * 0.8, radius * 0.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 94, 100), 1.0));
    p.drawEllipse(c, radius * 0.62, radius * 0.62);
    QRadialGradient cap(c - QPointF(radius * 0.08, radius * 0.1), radius * 0.28);
    cap.setColorAt(0.0, style::kAccent.lighter(150));
    cap.setColorAt(1.0, style::kAccent.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawEllipse(c, radius * 0.24, radius * 0.24);
    // Sound waves leaving to the right.
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Each wave is wider, thinner and fainter than the last. For a radius of 30 the arcs lie
        // at 37.5, 45.9 and 54.3, with alpha 230, 170 and 110.
        const double r = radius * (1.25 + 0.28 * i);
        QColor wave = style::kAccent;
        wave.setAlpha(230 - 60 * i);
        p.setPen(QPen(wave, 2.6 - 0.5 * i, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree from three o'clock, anticlockwise.
        // Starting at -40 and spanning 80 centres the arc on the right-hand side.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
    }
    p.restore();
}

QImage DrawLogo()
{
    QImage image = style::NewTransparentImage(kLogoWidth, kLogoHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A bevelled plate with rounded corners; the corners stay transparent.
    const QRectF plate(1.5, 1.5, kLogoWidth - 3.0, kLogoHeight - 3.0);
    QPainterPath outline;
    outline.addRoundedRect(plate, 10.0, 10.0);
    p.fillPath(outline, style::kPanelShadow);
    p.save();
    // FillMetal is given a plain rectangle; the clip holds it inside the rounded corners. The
    // restore() after it removes the clip again for the outlines.
    p.setClipPath(outline);
    style::FillMetal(p, plate, style::kPanelMid.darker(125));
    p.restore();
    p.setPen(QPen(style::kPanelLight, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plate.adjusted(1.0, 1.0, -1.0, -1.0), 9.0, 9.0);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
    p.drawRoundedRect(plate, 10.0, 10.0);

    // The outermost wave reaches about x = 107, which stays clear of the text starting at 116.
    DrawEmblem(p, QPointF(52.0, 52.0), 30.0);

    const QString ostra = QStringLiteral("OSTRA");
    const QString audio = QStringLiteral(" AUDIO");
    const double textLeft = 116.0;
    const double textWidth = kLogoWidth - textLeft - 14.0;
    // Fitted to the whole name, because both words are drawn with this one font. The width leaves
    // a 14-pixel margin on the right.
    QFont brand = FittedFont(ostra + audio, 40, textWidth);
    const double baseline = 58.0;
    p.setFont(brand);
    // Tells where the second word starts. Its leading space belongs to `audio`, so the two
    // coloured parts line up with the shadow, which is drawn as one string.
    const double ostraWidth = QFontMetricsF(brand).horizontalAdvance(ostra);
    p.setPen(QColor(0, 0, 0, 190));
    p.drawText(QPointF(textLeft + 1.0, baseline + 2.0), ostra + audio);
    p.setPen(style::kCaption);
    p.drawText(QPointF(textLeft, baseline), ostra);
    p.setPen(style::kAccent);
    p.drawText(QPointF(textLeft + ostraWidth, baseline), audio);

    p.fillRect(QRectF(textLeft, 66.0, textWidth, 1.5), style::kAccent.darker(130));

    QFont product = style::LabelFont(18);
    product.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(product);
    p.setPen(style::kLabel);
    p.drawText(QRectF(textLeft, 70.0, textWidth, 24.0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("T:RX Editor"));
    // Ends painting before the image is read for the final composition.
    p.end();
    return style::ComposeOverKey(image, style::kPanelDark);
}

} // namespace

// Adds to whatever `out` already holds. Each entry pairs a catalogue picture with the function
// that paints it; neither function is called here. Both take their image size from the same
// catalogue entry, so picture and entry stay in step.
void RegisterEditPanelPictures(std::vector<PictureDef>& out)
{
    out.push_back({&skin::kEditBackground, DrawEditPanel});
    out.push_back({&skin::kLogo, DrawLogo});
}
