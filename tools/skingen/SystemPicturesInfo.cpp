// The information page: the loudspeaker's data sheet with the device table
// (whose values the panel writes into the lit cells), the technical
// technical data and a picture of the cabinet.

#include "tools/skingen/Style.h"
#include "tools/skingen/SystemPicturesKit.h"

#include <QLinearGradient>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <array>
#include <utility>

namespace syspic {

namespace {

// Device table: the value labels lie at x 246.., y 80 + 19 k.. for row k.
constexpr qreal kTableLeft = 40.0;
constexpr qreal kTableRight = 350.0;
constexpr qreal kValueLeft = 242.0;
constexpr qreal kValueRight = 346.0;
// The cells leave room around the labels: the first starts at x 242, y 78, which is 4 px left of
// and 2 px above the label position given above. If one moves, the other has to follow.
constexpr qreal kFirstRowTop = 78.0;
constexpr qreal kRowPitch = 19.0;
constexpr qreal kRowHeight = 17.0;

// Right-hand column of the page, x 376 to 690 and y 44 to 548, starting 26 px right of the tables.
const QRectF kPhoto(376, 44, 314, 504);

void DrawTableHeader(QPainter& p, const QRectF& r, const QString& title)
{
    DrawPlate(p, r);
    style::DrawCaption(p, r.adjusted(10.0, 0.0, -10.0, 0.0), title, 11, style::kCaption,
                       Qt::AlignLeft | Qt::AlignVCenter);
}

// Draws only the row names and the empty cells. The painter is not saved here, so pen and brush
// settings can carry over to the caller, whose next steps set their own.
void DrawDeviceTable(QPainter& p)
{
    const std::array<QString, 5> rows = {QStringLiteral("ID"), QStringLiteral("GROUP"), QStringLiteral("FAMILY"),
                                         QStringLiteral("MODEL"), QStringLiteral("RELEASE")};
    // The height 6 + 19 * 5 + 2 = 103 takes the well from y 72 to 175. The 5 is written out apart
    // from the size of rows, so a new row means changing both, and the well must still end above
    // the next header at y 194.
    const QRectF body(kTableLeft, 72, kTableRight - kTableLeft, kFirstRowTop - 72 + kRowPitch * 5 + 2.0);
    DrawWell(p, body, style::kPanelShadow, 3.0);
    DrawTableHeader(p, QRectF(kTableLeft, 48, kTableRight - kTableLeft, 22), QStringLiteral("DEVICE INFORMATION"));
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const qreal top = kFirstRowTop + kRowPitch * static_cast<qreal>(k);
        // The name strip runs from x 48 to 236, 6 px short of the cell at 242, which paints a dark
        // rim 1 px outside its own rectangle.
        const QRectF label(kTableLeft + 8.0, top, kValueLeft - kTableLeft - 14.0, kRowHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, k % 2 == 0 ? 10 : 4));
        p.drawRoundedRect(label, 2.0, 2.0);
        style::DrawCaption(p, label.adjusted(8.0, 0.0, 0.0, 0.0), rows[k], 10, style::kLabel,
                           Qt::AlignLeft | Qt::AlignVCenter);
        DrawLitCell(p, QRectF(kValueLeft, top, kValueRight - kValueLeft, kRowHeight), style::kCellLight);
    }
}

void DrawTechnicalData(QPainter& p)
{
    const std::array<std::pair<const char*, const char*>, 16> dataRows = {{
        {"System", "2-way active loudspeaker"},
        {"Low frequency", "12\u2033 woofer, 3\u2033 voice coil"},
        {"High frequency", "1\u2033 exit compression driver"},
        {"Frequency range", "55 Hz \u2013 20 kHz (\u00b13 dB)"},
        {"Maximum SPL", "129 dB peak"},
        {"Dispersion", "90\u00b0 \u00d7 60\u00b0 (H \u00d7 V)"},
        {"Amplifier", "class D, 700 W + 300 W"},
        {"Processing", "48 kHz DSP, 6-band EQ"},
        {"Crossover", "1.8 kHz, 24 dB/octave"},
        {"Protection", "thermal and peak limiter"},
        {"Remote control", "RS-232, up to 16 units"},
        {"Connectors", "XLR in, XLR link out"},
        {"Mains", "100 \u2013 240 V AC, 50/60 Hz"},
        {"Enclosure", "birch plywood"},
        {"Size (W\u00d7H\u00d7D)", "380 \u00d7 620 \u00d7 360 mm"},
        {"Weight", "21 kg"},
    }};
    constexpr qreal kTop = 222.0;
    constexpr qreal kPitch = 20.0;
    // The well grows with the row count: 20 * 16 + 8 = 328 ends it at y 546. A seventeenth row
    // would end it at 566, where the footnote begins.
    const QRectF body(kTableLeft, 218, kTableRight - kTableLeft, kPitch * static_cast<qreal>(dataRows.size()) + 8.0);
    DrawWell(p, body, style::kPanelShadow, 3.0);
    DrawTableHeader(p, QRectF(kTableLeft, 194, kTableRight - kTableLeft, 22), QStringLiteral("TECHNICAL DATA"));
    const QFont nameFont = style::LabelFont(11);
    QFont valueFont = style::LabelFont(11);
    // Bold has to be set before FittedFont measures, or the widths would be those of the regular
    // weight.
    valueFont.setBold(true);
    p.save();
    for (std::size_t k = 0; k < dataRows.size(); ++k) {
        const QRectF row(kTableLeft + 6.0, kTop + kPitch * static_cast<qreal>(k), kTableRight - kTableLeft - 12.0,
                         kPitch - 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, k % 2 == 0 ? 12 : 4));
        p.drawRoundedRect(row, 2.0, 2.0);
        p.setFont(nameFont);
        p.setPen(style::kLabel);
        // The name is neither fitted nor clipped. It has 112 px, from x 54 to the value column at
        // 166, and a longer one would run into the value.
        p.drawText(row.adjusted(8.0, 0.0, 0.0, 0.0), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(dataRows[k].first));
        const QRectF value = row.adjusted(120.0, 0.0, -6.0, 0.0);
        // Each value is fitted on its own to 172 px (298 - 120 - 6), so a long entry shrinks
        // without affecting the other rows.
        p.setFont(FittedFont(valueFont, QString::fromUtf8(dataRows[k].second), value.width()));
        p.setPen(style::kCaption);
        p.drawText(value, Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(dataRows[k].second));
    }
    p.restore();
}

// A perforated steel grille over the cabinet's front.
void DrawGrille(QPainter& p, const QRectF& r)
{
    // The cabinet picture passes a 154 x 276 rectangle at (445, 125); the worked numbers below are
    // for that one.
    p.save();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0.0, QColor(50, 53, 58));
    g.setColorAt(1.0, QColor(24, 25, 28));
    p.setPen(QPen(QColor(8, 8, 9), 1.0));
    p.setBrush(g);
    p.drawRoundedRect(r, 4.0, 4.0);

    // The drivers show faintly through the perforation.
    p.setPen(Qt::NoPen);
    // Placed from the foot but sized by the width: the centre is about 80 px above the bottom edge
    // and the radius about 68 px, which leaves some 12 px of steel under the cone.
    const QPointF cone(r.center().x(), r.bottom() - r.width() * 0.52);
    QRadialGradient woofer(cone, r.width() * 0.44);
    woofer.setColorAt(0.0, QColor(0, 0, 0, 60));
    woofer.setColorAt(0.8, QColor(0, 0, 0, 150));
    // Transparency is reached at the very radius the ellipse is drawn with, so the cone has no
    // hard rim.
    woofer.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(woofer);
    p.drawEllipse(cone, r.width() * 0.44, r.width() * 0.44);
    const QRectF horn(r.left() + r.width() * 0.16, r.top() + 12.0, r.width() * 0.68, r.height() * 0.22);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawRoundedRect(horn, 10.0, 10.0);

    // Keeps the holes off the border. This replaces the caller's clip instead of narrowing it, and
    // setClipping(false) below drops clipping altogether; the caller's clip returns with the final
    // restore.
    p.setClipRect(r.adjusted(3.0, 3.0, -3.0, -3.0));
    for (qreal y = r.top() + 4.0; y < r.bottom() - 2.0; y += 4.0) {
        // Rows are staggered by half the 4 px pitch. The first has y - top = 4, so 4 / 4 = 1 is
        // odd and it starts 6 px in; the next gives 2 and starts 4 px in.
        const bool odd = static_cast<int>((y - r.top()) / 4.0) % 2 == 1;
        for (qreal x = r.left() + (odd ? 6.0 : 4.0); x < r.right() - 2.0; x += 4.0) {
            p.setBrush(QColor(8, 8, 10, 220));
            p.drawEllipse(QPointF(x, y), 1.1, 1.1);
        }
    }
    p.setClipping(false);

    // Light falling on the steel from the upper left.
    QLinearGradient sheen(r.topLeft(), r.bottomRight());
    sheen.setColorAt(0.0, QColor(255, 255, 255, 46));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    // Painted after the holes so that the light lies over them too; it has faded out 45 percent of
    // the way along the diagonal.
    p.setBrush(sheen);
    p.drawRoundedRect(r, 4.0, 4.0);
    p.restore();
}

// Paints from back to front: backdrop, floor, side and top faces, then the front with its grille
// and fittings. Later shapes cover the edges of earlier ones, so moving a step changes what is
// hidden.
void DrawCabinetPicture(QPainter& p)
{
    p.save();
    // Studio backdrop: a soft spotlight on a dark sweep.
    DrawWell(p, kPhoto, style::kPanelShadow, 4.0);
    const QRectF inner = kPhoto.adjusted(4.0, 4.0, -4.0, -4.0);
    QRadialGradient spot(QPointF(inner.center().x() - 20.0, inner.top() + 170.0), inner.height() * 0.7);
    spot.setColorAt(0.0, QColor(86, 92, 102));
    spot.setColorAt(0.6, QColor(36, 39, 44));
    spot.setColorAt(1.0, QColor(14, 15, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(spot);
    p.drawRoundedRect(inner, 3.0, 3.0);
    p.setClipRect(inner);

    const QRectF front(438, 118, 168, 290);
    // Offset from the front face to the back: 48 px right and 24 px up. It puts the far top corner
    // at (654, 94), still inside the backdrop, which ends at x 686.
    const QPointF depth(48.0, -24.0);

    // The floor the cabinet stands on, fading into the backdrop.
    const QRectF floor(inner.left(), front.bottom() - 30.0, inner.width(), inner.bottom() - front.bottom() + 30.0);
    QLinearGradient floorShade(floor.topLeft(), floor.bottomLeft());
    // Starts fully transparent, so no horizon line shows where the rectangle begins at y 378.
    floorShade.setColorAt(0.0, QColor(255, 255, 255, 0));
    floorShade.setColorAt(0.3, QColor(255, 255, 255, 14));
    floorShade.setColorAt(1.0, QColor(0, 0, 0, 60));
    p.setBrush(floorShade);
    p.drawRect(floor);

    // Floor shadow.
    QRadialGradient shadow(QPointF(front.center().x() + 24.0, front.bottom() + 6.0), 140.0);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 170));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.save();
    p.translate(front.center().x() + 24.0, front.bottom() + 6.0);
    p.scale(1.0, 0.16);
    p.drawEllipse(QPointF(0.0, 0.0), 140.0, 140.0);
    p.restore();

    // Side and top faces in perspective.
    const QPolygonF side(
        {front.topRight(), front.topRight() + depth, front.bottomRight() + depth, front.bottomRight()});
    QLinearGradient sideShade(front.topRight(), front.topRight() + depth);
    sideShade.setColorAt(0.0, QColor(40, 42, 46));
    sideShade.setColorAt(1.0, QColor(20, 21, 24));
    p.setPen(QPen(QColor(6, 6, 7), 1.0));
    p.setBrush(sideShade);
    p.drawPolygon(side);
    // The corners follow the outline in order; swapping two neighbours would make the polygon
    // cross itself.
    const QPolygonF top({front.topLeft(), front.topLeft() + depth, front.topRight() + depth, front.topRight()});
    QLinearGradient topShade(front.topLeft(), front.topLeft() + depth);
    topShade.setColorAt(0.0, QColor(92, 96, 104));
    topShade.setColorAt(1.0, QColor(62, 65, 71));
    p.setBrush(topShade);
    p.drawPolygon(top);

    // Recessed handle on the side.
    const QPointF handle = front.topRight() + depth * 0.5 + QPointF(0.0, 70.0);
    p.save();
    p.translate(handle);
    // Tilts the handle along the receding side: the slope of -0.5 is depth's -24 / 48, so a change
    // to depth needs a change here.
    p.shear(0.0, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 6, 8));
    p.drawRoundedRect(QRectF(-14.0, -6.0, 28.0, 12.0), 5.0, 5.0);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRoundedRect(QRectF(-14.0, 4.0, 28.0, 2.0), 1.0, 1.0);
    p.restore();

    // Front: painted shell around the grille.
    QLinearGradient shell(front.topLeft(), front.bottomLeft());
    shell.setColorAt(0.0, QColor(66, 69, 75));
    shell.setColorAt(1.0, QColor(34, 36, 40));
    p.setPen(QPen(QColor(6, 6, 7), 1.0));
    p.setBrush(shell);
    p.drawRect(front);
    DrawGrille(p, front.adjusted(7.0, 7.0, -7.0, -7.0));
    // Rim light on the edges facing the lamp.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.0));
    // The half-pixel offsets centre the 1 px pen on a pixel row: y 118.5 fills row 118, while
    // 118.0 would spread the line over two rows at half strength.
    p.drawLine(front.topLeft() + QPointF(0.5, 0.5), front.topRight() + QPointF(-0.5, 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1.0));
    p.drawLine(front.topLeft() + QPointF(0.5, 0.5), front.bottomLeft() + QPointF(0.5, -0.5));
    p.setPen(QPen(QColor(255, 255, 255, 55), 1.0));
    // Half a pixel to the right, so this line falls on the first column of the side face, not on
    // the front.
    p.drawLine(front.topRight() + QPointF(0.5, 0.0), front.bottomRight() + QPointF(0.5, 0.0));

    // Maker's badge on the grille.
    const QRectF badge(front.center().x() - 30.0, front.bottom() - 30.0, 60.0, 14.0);
    // The badge spans y 378 to 392. Its middle, 385, is also the height of the LED drawn below, so
    // the two should move together.
    QLinearGradient metal(badge.topLeft(), badge.bottomLeft());
    metal.setColorAt(0.0, QColor(210, 214, 220));
    metal.setColorAt(1.0, QColor(120, 124, 132));
    p.setPen(QPen(QColor(20, 20, 22), 1.0));
    p.setBrush(metal);
    p.drawRoundedRect(badge, 2.0, 2.0);
    QFont font = style::CaptionFont(9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    p.setFont(font);
    p.setPen(QColor(24, 26, 30));
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("OSTRA"));

    // Status LED above the badge, as on the real front.
    DrawLed(p, QPointF(front.right() - 16.0, front.bottom() - 23.0), 2.2, style::kGreenOn, true);
    p.setClipping(false);

    style::DrawCaption(p, QRectF(inner.left(), inner.bottom() - 58.0, inner.width(), 22.0), QStringLiteral("T:MARLO12"),
                       16);
    style::DrawCaption(p, QRectF(inner.left(), inner.bottom() - 36.0, inner.width(), 16.0),
                       QStringLiteral("2-WAY ACTIVE LOUDSPEAKER"), 10, style::kLabel);
    p.restore();
}

void DrawInfoBackground(QPainter& p)
{
    // The size comes from the catalogue, but the layout uses fixed coordinates reaching x 712 and
    // y 612. A smaller picture would cut parts off.
    const QRectF all(0, 0, skin::kInfoBackground.Width(), skin::kInfoBackground.Height());
    style::FillMetal(p, all, style::kPanelDark);
    style::DrawBevel(p, all, false, 1.0);

    style::DrawCaption(p, QRectF(24, 12, 360, 20), QStringLiteral("LOUDSPEAKER DATA SHEET"), 14, style::kCaption,
                       Qt::AlignLeft | Qt::AlignVCenter);
    style::DrawCaption(p, QRectF(400, 12, 290, 20), QStringLiteral("OSTRA AUDIO"), 12, style::kAccent,
                       Qt::AlignRight | Qt::AlignVCenter);
    // A dark line with a light one directly below reads as a groove. At 39.5 and 40.5 the pens
    // fill pixel rows 39 and 40 exactly.
    p.setPen(QPen(QColor(0, 0, 0, 130), 1.0));
    p.drawLine(QPointF(15.0, 39.5), QPointF(705.0, 39.5));
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
    p.drawLine(QPointF(15.0, 40.5), QPointF(705.0, 40.5));

    DrawDeviceTable(p);
    DrawTechnicalData(p);
    DrawCabinetPicture(p);

    p.setFont(style::LabelFont(11));
    p.setPen(style::kLabel);
    p.drawText(QRectF(kTableLeft, 566, 650, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Typical values; subject to change without notice."));
    for (const QPointF& c : {QPointF(8, 8), QPointF(712, 8), QPointF(8, 612), QPointF(712, 612)}) {
        // The slot angle, in radians, is derived from the position, so the screws differ yet come
        // out the same on every run. The top left one gets 8 * 0.013 + 8 * 0.021 = 0.272, about 16
        // degrees.
        DrawScrew(p, c, 3.5, c.x() * 0.013 + c.y() * 0.021);
    }
}

} // namespace

// Only appends an entry; the painting happens when the stored lambda is called.
void RegisterInfoPictures(std::vector<PictureDef>& out)
{
    out.push_back({&skin::kInfoBackground, [] { return OpaquePicture(skin::kInfoBackground, DrawInfoBackground); }});
}

} // namespace syspic
