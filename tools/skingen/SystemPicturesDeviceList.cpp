// The device list page: its background with the column headings and row
// rules, the row strip, the SOLO and MUTE keys and the state lamps.

#include "tools/skingen/Style.h"
#include "tools/skingen/SystemPicturesKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>
#include <algorithm>
#include <array>

namespace syspic {

namespace {

namespace place = skin::devicelist;

// Paints the device list page and the parts laid over it: the row strip, the SOLO and MUTE keys
// and the lamps. The cell rectangles below are the shared geometry, in coordinates of a single
// row. The row strip draws its cells and sockets from them directly, while the background moves
// them by the origin of a row to outline the empty slots, and sideways to centre the headings.
// Changing one cell thus shifts heading, outline and strip together. The parts are painted over
// TableWell, the colour of the table and of the sockets, so their soft edges vanish into it.
constexpr int kPageWidth = skin::kDeviceListBackground.Width();
constexpr int kPageHeight = skin::kDeviceListBackground.Height();
// Sets both the number of empty slots and the height of the table well.
constexpr int kRows = 16;
constexpr qreal kRowLeft = place::kFirstRow.x;
constexpr qreal kRowTop = place::kFirstRow.y;
constexpr qreal kRowPitch = place::kRowPitch;
constexpr int kRowWidth = skin::kRowStrip.frameWidth;
constexpr int kRowHeight = skin::kRowStrip.frameHeight;

// Cells of one row, in row coordinates: the panel's labels, keys and lamps
// sit on these (labels at y 8..21, keys at y 5..25, lamps at y 7..22).
const QRectF kNameCell(54, 5, 96, 19);
// The text cells are given as plain numbers and share y 5 to 24, so they have to be kept in step
// with the label positions by hand. The key and lamp rectangles come from the skin layout and
// follow it by themselves.
const QRectF kIdCell(212, 5, 32, 19);
const QRectF kGroupCell(258, 5, 32, 19);
const QRectF kStatusCell(502, 5, 116, 19);
const QRectF kSoloKey = style::ToQRectF(skin::FrameAt(skin::kRowSoloKey, place::kSolo));
const QRectF kMuteKey = style::ToQRectF(skin::FrameAt(skin::kRowMuteKey, place::kMute));
const QRectF kTempLamp = style::ToQRectF(skin::FrameAt(skin::kRowLamps, place::kTemperature));
const QRectF kProtLamp = style::ToQRectF(skin::FrameAt(skin::kRowLamps, place::kProtection));

const QColor& TableWell()
{
    // The sockets in the row strip are filled with this colour, and the keys and lamps name it as
    // their backdrop. Using another colour in one of these places would leave a visible fringe
    // around the parts.
    return style::kPanelShadow;
}

// The cell is in row coordinates. The empty slots use all of it, the heading just its horizontal
// extent.
struct Column {
    QString heading;
    QRectF cell;
};

std::array<Column, 8> Columns()
{
    // The outer braces belong to std::array and to the plain array inside it, the inner ones to
    // the columns. The list is built anew on each call, and the loops over it keep the temporary
    // alive until they end.
    return {{{QStringLiteral("DEVICE NAME"), kNameCell},
             {QStringLiteral("ID"), kIdCell},
             {QStringLiteral("GROUP"), kGroupCell},
             {QStringLiteral("SOLO"), kSoloKey},
             {QStringLiteral("MUTE"), kMuteKey},
             {QStringLiteral("TEMP"), kTempLamp},
             {QStringLiteral("PROT"), kProtLamp},
             {QStringLiteral("STATUS"), kStatusCell}}};
}

// A state lamp: a lens in a dark bezel, lit in `colour` or dark.
void DrawLampLens(QPainter& p, const QRectF& box, const QColor& colour, bool lit)
{
    p.save();
    const QRectF bezel = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(8, 8, 9), 1.0));
    p.setBrush(QColor(28, 29, 32));
    p.drawRoundedRect(bezel, 4.0, 4.0);
    const QRectF lens = box.adjusted(3.0, 3.0, -3.0, -3.0);
    // Unlit, the colour's brightness is divided by 3.8, which keeps its hue, so a dark lamp still
    // looks like tinted glass.
    const QColor body = lit ? colour : colour.darker(380);
    QLinearGradient g(lens.topLeft(), lens.bottomLeft());
    g.setColorAt(0.0, lit ? body.lighter(150) : body.lighter(130));
    g.setColorAt(0.5, body);
    g.setColorAt(1.0, body.darker(lit ? 130 : 120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(lens, 2.5, 2.5);
    if (lit) {
        // The hot spot fades out at half the lens width. It is filled through the lens shape, so
        // the glow does not spill onto the bezel.
        QRadialGradient hot(lens.center(), lens.width() * 0.5);
        hot.setColorAt(0.0, QColor(255, 255, 255, 110));
        hot.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(hot);
        p.drawRoundedRect(lens, 2.5, 2.5);
    }
    // Specular streak across the top of the lens.
    p.setBrush(QColor(255, 255, 255, lit ? 120 : 40));
    // The streak is 2 px high with a corner radius of 1, which makes its ends round. It is inset 3
    // px at either side, so the lens must be wider than 6 px.
    p.drawRoundedRect(QRectF(lens.left() + 3.0, lens.top() + 1.0, lens.width() - 6.0, 2.0), 1.0, 1.0);
    p.restore();
}

// A SOLO or MUTE key: dark when off, filled with its colour when on.
void DrawStateKey(QPainter& p, const QRectF& box, const QString& label, const QColor& colour, bool on, bool pressed)
{
    // The off and pressed looks come from the common DrawKey; the code below paints the lit key.
    // When on is set, pressed has no effect, and StateKeys does not set both for one frame.
    if (!on) {
        DrawKey(p, box, label, pressed ? Face::Pressed : Face::Up, colour, 9);
        return;
    }
    p.save();
    const QRectF outer = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const QRectF body = box.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(style::kPanelShadow, 1.0));
    p.setBrush(style::kPanelShadow);
    p.drawRoundedRect(outer, 3.5, 3.5);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0.0, colour.lighter(125));
    g.setColorAt(0.5, colour);
    g.setColorAt(1.0, colour.darker(150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    p.drawLine(QPointF(body.left() + 2.0, body.top() + 0.5), QPointF(body.right() - 2.0, body.top() + 0.5));
    const QFont font = FittedFont(style::CaptionFont(9), label, body.width() - 4.0);
    p.setFont(font);
    // lightness() is the mean of the largest and smallest channel. A yellow of (255, 220, 60)
    // gives about 157 and gets dark text, a red of (220, 40, 30) gives 125 and gets white.
    const bool darkText = colour.lightness() > 140;
    p.setPen(darkText ? QColor(40, 30, 0) : QColor(255, 255, 255));
    p.drawText(body, Qt::AlignCenter, label);
    p.restore();
}

QImage StateKeys(const skin::Picture& picture, const QString& label, const QColor& colour)
{
    // Frame 0 is off, 1 on and 2 pressed, the same order as the toggling keys of the system panel.
    return TransparentStrip(picture, TableWell(), [&](QPainter& p, int frame, const QRectF& box) {
        DrawStateKey(p, box, label, colour, frame == 1, frame == 2);
    });
}

void DrawRowFrame(QPainter& p, bool selected)
{
    // Drawn from (0, 0) for both frames, so the painter's origin must already lie at the corner of
    // the frame being painted.
    const QRectF box(0, 0, kRowWidth, kRowHeight);
    const QRectF strip = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.save();
    QLinearGradient g(strip.topLeft(), strip.bottomLeft());
    const QColor base = selected ? style::kPanelMid.lighter(125) : style::kPanelMid;
    g.setColorAt(0.0, base.lighter(120));
    g.setColorAt(1.0, base.darker(125));
    p.setPen(QPen(selected ? style::kAccent : QColor(10, 10, 11), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(strip, 4.0, 4.0);
    p.setPen(QPen(QColor(255, 255, 255, selected ? 70 : 40), 1.0));
    p.drawLine(QPointF(5.0, 1.5), QPointF(kRowWidth - 5.0, 1.5));

    // Selection marker at the start of the row.
    const QPointF tip(34.0, 14.5);
    // The arrow spans x 24 to 34, in the free space before the name cell at 54, and is 12 px high
    // around y = 14.5.
    const QPointF arrow[] = {tip, QPointF(24.0, 8.5), QPointF(24.0, 20.5)};
    p.setPen(QPen(QColor(0, 0, 0, 160), 1.0));
    p.setBrush(selected ? style::kAccent : style::kPanelShadow.lighter(140));
    p.drawPolygon(arrow, 3);
    if (selected) {
        // Centred on the middle of the arrow, x = 29, with radius 12, the halo ends at x = 41 and
        // stays clear of the name cell. Painted after the arrow, it brightens the arrow too.
        QRadialGradient halo(QPointF(29.0, 14.5), 12.0);
        halo.setColorAt(0.0, QColor(style::kAccent.red(), style::kAccent.green(), style::kAccent.blue(), 90));
        halo.setColorAt(1.0, QColor(style::kAccent.red(), style::kAccent.green(), style::kAccent.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(29.0, 14.5), 12.0, 12.0);
    }

    const QColor light = selected ? style::kCellLight.lighter(106) : style::kCellLight;
    for (const QRectF& cell : {kNameCell, kIdCell, kGroupCell, kStatusCell}) {
        DrawLitCell(p, cell, light);
    }
    // The sockets reach half a pixel beyond the keys and lamps. They are painted empty, as the
    // current state is shown by the separate key and lamp pictures placed over them.
    for (const QRectF& socket : {kSoloKey, kMuteKey, kTempLamp, kProtLamp}) {
        DrawWell(p, socket.adjusted(-0.5, -0.5, 0.5, 0.5), TableWell(), 4.0);
    }
    p.restore();
}

QImage RowStrip()
{
    return TransparentStrip(skin::kRowStrip, TableWell(),
                            [](QPainter& p, int frame, const QRectF&) { DrawRowFrame(p, frame == 1); });
}

QImage StateLamps()
{
    // The frame number indexes this array, so the picture must not have more than three frames.
    // The order green, yellow, red is also the order of the legend.
    const std::array<QColor, 3> colours = {style::kGreenOn, style::kYellowOn, style::kRedOn};
    return TransparentStrip(skin::kRowLamps, TableWell(), [&](QPainter& p, int frame, const QRectF& box) {
        DrawLampLens(p, box, colours[static_cast<std::size_t>(frame)], true);
    });
}

QImage DarkLamp()
{
    // Uses the green lamp darkened, one picture for the unlit state whatever colour the lamp shows
    // when lit.
    return TransparentStrip(skin::kRowLampDark, TableWell(),
                            [](QPainter& p, int, const QRectF& box) { DrawLampLens(p, box, style::kGreenOn, false); });
}

void DrawEmptySlots(QPainter& p)
{
    p.save();
    for (int i = 0; i < kRows; ++i) {
        const QPointF origin(kRowLeft, kRowTop + kRowPitch * i);
        const QRectF slot(origin, QSizeF(kRowWidth, kRowHeight));
        p.setPen(QPen(QColor(255, 255, 255, 12), 1.0));
        // Even rows get a very faint white fill and odd rows an alpha of zero, which gives the
        // table its alternating bands.
        p.setBrush(QColor(255, 255, 255, i % 2 == 0 ? 6 : 0));
        p.drawRoundedRect(slot.adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
        p.setPen(QPen(QColor(255, 255, 255, 14), 1.0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        for (const Column& column : Columns()) {
            // Adding the origin turns row coordinates into page coordinates; the half pixel inset
            // then keeps the 1 px outline inside the cell.
            p.drawRoundedRect(column.cell.translated(origin).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
        }
        // Row rule in the one-pixel gap below the slot.
        if (i < kRows - 1) {
            // The last row has no rule, so 16 rows get 15. QRectF::bottom() is top plus height: a
            // slot at y 100 with height 30 ends at 130, and the line at 130.5 fills pixel row 130.
            p.setPen(QPen(QColor(78, 82, 90, 90), 1.0));
            p.drawLine(QPointF(kRowLeft + 6.0, slot.bottom() + 0.5), QPointF(slot.right() - 6.0, slot.bottom() + 0.5));
        }
    }
    p.restore();
}

void DrawLegend(QPainter& p, const QRectF& area)
{
    struct Entry {
        QColor colour;
        QString text;
    };
    const std::array<Entry, 3> entries = {{{style::kGreenOn, QStringLiteral("NORMAL")},
                                           {style::kYellowOn, QStringLiteral("WARM")},
                                           {style::kRedOn, QStringLiteral("HOT / PROTECTION")}}};
    style::DrawCaption(p, QRectF(area.left(), area.top(), 110, area.height()), QStringLiteral("TEMP / PROT:"), 10,
                       style::kLabel, Qt::AlignLeft | Qt::AlignVCenter);
    qreal x = area.left() + 104.0;
    for (const Entry& e : entries) {
        DrawLed(p, QPointF(x + 5.0, area.center().y()), 3.5, e.colour, true);
        style::DrawCaption(p, QRectF(x + 14.0, area.top(), 140, area.height()), e.text, 10, style::kCaption,
                           Qt::AlignLeft | Qt::AlignVCenter);
        // Of the 30 px, 14 lie before the text and 16 after it. A text 50 px wide ends at x + 64
        // and the next entry starts at x + 80. The font measured here must stay the one passed to
        // DrawCaption, or the spacing goes wrong.
        x += 30.0 + QFontMetricsF(style::CaptionFont(10)).horizontalAdvance(e.text);
    }
}

void DrawDeviceListBackground(QPainter& p)
{
    // The numbers below mirror each other about x = 350: rules from 15 to 685, captions from 24 to
    // 676, screws at 8 and 692.
    const QRectF all(0, 0, kPageWidth, kPageHeight);
    style::FillMetal(p, all, style::kPanelDark);
    style::DrawBevel(p, all, false, 1.0);

    style::DrawCaption(p, QRectF(24, 12, 300, 20), QStringLiteral("DEVICE LIST"), 14, style::kCaption,
                       Qt::AlignLeft | Qt::AlignVCenter);
    style::DrawCaption(p, QRectF(380, 12, 296, 20), QStringLiteral("RS-232 LINE  \u00b7  19200 BIT/S"), 10,
                       style::kLabel, Qt::AlignRight | Qt::AlignVCenter);
    p.setPen(QPen(QColor(0, 0, 0, 130), 1.0));
    p.drawLine(QPointF(15.0, 39.5), QPointF(685.0, 39.5));
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
    p.drawLine(QPointF(15.0, 40.5), QPointF(685.0, 40.5));

    // Heading bar with one caption centred over each column.
    const QRectF header(kRowLeft, 48, kRowWidth, 24);
    DrawPlate(p, header);
    for (const Column& column : Columns()) {
        // Moved sideways only, since the vertical place comes from the heading bar.
        const QRectF cell = column.cell.translated(kRowLeft, 0.0);
        // Narrow columns get a wider text box around the same centre. The ID cell spans 212 to 244
        // with its centre at 228, so its box runs from 183 to 273 in row coordinates. Neighbouring
        // boxes may overlap, as they have no visible outline.
        const qreal width = std::max(cell.width(), 90.0);
        const QRectF text(cell.center().x() - width / 2.0, header.top(), width, header.height());
        style::DrawCaption(p, text, column.heading, 10);
    }

    // The margin is 3 px all round. A pitch of row height plus one counts a gap after the last row
    // too, hence 5 and not 6 in the height. The well has to be painted before the slots, which it
    // would otherwise cover.
    const QRectF table(kRowLeft - 3.0, kRowTop - 3.0, kRowWidth + 6.0, kRowPitch * kRows + 5.0);
    DrawWell(p, table, TableWell(), 5.0);
    DrawEmptySlots(p);

    DrawLegend(p, QRectF(28, 574, 640, 18));
    for (const QPointF& c : {QPointF(8, 8), QPointF(692, 8), QPointF(8, 612), QPointF(692, 612)}) {
        // The angle is derived from the position, giving 0.24, 7.08, 12.32 and 19.16, so the
        // screws differ from one another yet stay the same on each run.
        DrawScrew(p, c, 3.5, c.x() * 0.01 + c.y() * 0.02);
    }
}

} // namespace

void RegisterDeviceListPictures(std::vector<PictureDef>& out)
{
    out.push_back({&skin::kDeviceListBackground,
                   [] { return OpaquePicture(skin::kDeviceListBackground, DrawDeviceListBackground); }});
    out.push_back({&skin::kRowStrip, RowStrip});
    // StateKeys needs a label and a colour, which the lambda supplies when the picture is painted.
    // MUTE is red and SOLO yellow, like the badges on the loudspeaker icons.
    out.push_back(
        {&skin::kRowMuteKey, [] { return StateKeys(skin::kRowMuteKey, QStringLiteral("MUTE"), style::kRedOn); }});
    out.push_back(
        {&skin::kRowSoloKey, [] { return StateKeys(skin::kRowSoloKey, QStringLiteral("SOLO"), style::kYellowOn); }});
    out.push_back({&skin::kRowLampDark, DarkLamp});
    out.push_back({&skin::kRowLamps, StateLamps});
}

} // namespace syspic
