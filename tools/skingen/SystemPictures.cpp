// The system panel: its background with the status LCD, its buttons, the
// page selector and the mute/solo badge of the loudspeaker icons.

#include "tools/skingen/Style.h"
#include "tools/skingen/SystemPicturesKit.h"

#include <QLinearGradient>
#include <QPen>
#include <array>
#include <utility>

namespace syspic {

namespace {

namespace place = skin::systempanel;

// Paints the pictures of the system panel and lists them for the generator. Registration appends
// pairs of a picture and a paint function to the caller's vector; drawing starts when such a
// function is run, not before. The background takes its wells and several captions from the
// positions in skin::systempanel, and the key strips are separate pictures made to lie on top of
// it. A strip function gives TransparentStrip the colour the picture will lie on and a lambda that
// draws one frame by its number. RegisterSystemPictures chains this group with the icons, the
// device list and the info pictures.
constexpr int kPanelWidth = skin::kSystemBackground.Width();
constexpr int kPanelHeight = skin::kSystemBackground.Height();

// A row of small keys from its first to its last.
constexpr Rect KeyRow(const skin::Picture& first, const skin::Picture& last, int lastColumn, int y)
{
    const auto& x = place::kKeyColumnX;
    // The union spans the outer two keys, so the gaps and the keys between them are covered
    // without being named. at() checks the column, so an index past the table is rejected instead
    // of read.
    return skin::FrameAt(first, {x[0], y}).Union(skin::FrameAt(last, {x.at(static_cast<std::size_t>(lastColumn)), y}));
}

// Control rectangles on the panel (panel coordinates).
constexpr qreal kIconWidth = skin::kIconCompactTop.frameWidth;
constexpr qreal kIconHeight = skin::kIconCompactTop.frameHeight;
const QRectF kStatusText = style::ToQRectF(place::kStatusLine1.Union(place::kStatusLine2));
const QRectF kScanButton = style::ToQRectF(skin::FrameAt(skin::kScanKey, place::kScan));
const QRectF kPageSelector = style::ToQRectF(skin::FrameAt(skin::kPageSelector, place::kPageSelector));
const QRectF kPresetRow = style::ToQRectF(KeyRow(skin::kImportKey, skin::kLinkKey, 3, place::kPresetRowY));
const QRectF kIconGrid(style::ToQPointF(place::kIconGrid),
                       QSizeF(kIconWidth* place::kIconColumns, kIconHeight* place::kIconColumns));
const QRectF kClipboardRow = style::ToQRectF(KeyRow(skin::kCopyKey, skin::kResetKey, 2, place::kSettingsRowY));

// The icon well is flat so the icons' soft edges blend exactly into it.
const QColor& IconWell()
{
    return style::kPanelShadow;
}

void DrawStatusLcd(QPainter& p)
{
    // The glass is grown from the text rectangle, 5 px sideways and 6 px up and down, and the
    // bezel adds 3 px more. Moving the status lines in the layout therefore moves the whole LCD,
    // apart from the rule between the lines.
    const QRectF glass = kStatusText.adjusted(-5.0, -6.0, 5.0, 6.0);
    // Bezel: a dark frame with a bevelled metal surround.
    const QRectF bezel = glass.adjusted(-3.0, -3.0, 3.0, 3.0);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(style::kPanelShadow);
    p.drawRoundedRect(bezel, 3.0, 3.0);
    style::DrawBevel(p, bezel, true, 1.0);

    QLinearGradient back(glass.topLeft(), glass.bottomLeft());
    back.setColorAt(0.0, style::kWellLit.lighter(112));
    back.setColorAt(0.5, style::kWellLit);
    back.setColorAt(1.0, style::kWellLit.darker(112));
    p.setBrush(back);
    p.drawRect(glass);

    // Faint unlit dot matrix of the display, kept well below the text's contrast.
    p.setPen(Qt::NoPen);
    // The edge colour is rebuilt from its channels to give it an alpha of 60 out of 255, about a
    // quarter, so the dots tint the gradient below instead of replacing it.
    p.setBrush(QColor(style::kWellLitEdge.red(), style::kWellLitEdge.green(), style::kWellLitEdge.blue(), 60));
    // Dots of 1 px stand on a 3 px pitch. Stopping 1 px before the far edge keeps the last dot
    // inside: y < bottom - 1 means y + 1 < bottom.
    for (qreal y = glass.top() + 2.0; y < glass.bottom() - 1.0; y += 3.0) {
        for (qreal x = glass.left() + 2.0; x < glass.right() - 1.0; x += 3.0) {
            p.drawRect(QRectF(x, y, 1.0, 1.0));
        }
    }
    // A thin rule between the two lines and a glass reflection.
    p.setPen(
        QPen(QColor(style::kWellLitEdge.red(), style::kWellLitEdge.green(), style::kWellLitEdge.blue(), 150), 1.0));
    // The height 82.5 is a fixed panel coordinate, not derived from the glass, so it has to be
    // changed by hand when the status lines move. The half pixel centres the 1 px pen on one pixel
    // row.
    p.drawLine(QPointF(glass.left() + 4.0, 82.5), QPointF(glass.right() - 4.0, 82.5));
    // The gradient ends at the middle of the glass and the rectangle filled with it is half as
    // high, so the white has faded to nothing exactly where the fill stops.
    QLinearGradient sheen(glass.topLeft(), QPointF(glass.left(), glass.center().y()));
    sheen.setColorAt(0.0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRect(QRectF(glass.left(), glass.top(), glass.width(), glass.height() / 2.0));
    // The outline comes last so that neither the dots nor the sheen lighten it.
    p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(glass.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

void DrawIconWell(QPainter& p)
{
    // The 2 px margin keeps a rim of the well visible around the grid once icons fill the slots.
    const QRectF well = kIconGrid.adjusted(-2.0, -2.0, 2.0, 2.0);
    DrawWell(p, well, IconWell(), 3.0);
    // Empty slots: faint outlines, covered by member icons.
    p.save();
    for (int i = 0; i < 16; ++i) {
        // Slots run row by row: the remainder picks the column and the quotient the row. With four
        // columns, slot 6 lands in column 2 of row 1, both counted from zero.
        const QRectF slot(kIconGrid.left() + kIconWidth * (i % place::kIconColumns),
                          kIconGrid.top() + kIconHeight * (i / place::kIconColumns), kIconWidth, kIconHeight);
        const QRectF inner = slot.adjusted(3.5, 3.5, -3.5, -3.5);
        p.setPen(QPen(QColor(255, 255, 255, 16), 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, 3.0, 3.0);
    }
    p.restore();
}

void DrawSideCaption(QPainter& p, const QRectF& r, const QString& text)
{
    style::DrawCaption(p, r, text, 9, style::kLabel);
}

// Later steps paint over earlier ones, so the order is metal, section plates, then the LCD and
// wells that lie on the plates, with the captions after the surface they stand on. The fixed
// coordinates are mirrored about x = 115: the plates run from 12 to 218, the title rules from 24
// to 206 and the screws sit at 7 and 223. A change on one side needs its counterpart on the other.
void DrawSystemBackground(QPainter& p)
{
    const QRectF all(0, 0, kPanelWidth, kPanelHeight);
    style::FillMetal(p, all, style::kPanelDark);
    style::DrawBevel(p, all, false, 1.0);

    style::DrawCaption(p, QRectF(20, 7, 190, 16), QStringLiteral("SYSTEM"), 12);
    // A dark line with a light one directly below it reads as an engraved groove. The gap from 78
    // to 152 leaves room for the centred title.
    p.setPen(QPen(QColor(0, 0, 0, 120), 1.0));
    p.drawLine(QPointF(24.0, 15.5), QPointF(78.0, 15.5));
    p.drawLine(QPointF(152.0, 15.5), QPointF(206.0, 15.5));
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.0));
    p.drawLine(QPointF(24.0, 16.5), QPointF(78.0, 16.5));
    p.drawLine(QPointF(152.0, 16.5), QPointF(206.0, 16.5));

    // Section plates behind each group of controls.
    DrawPlate(p, QRectF(12, 25, 206, 85));
    DrawPlate(p, QRectF(12, 111, 206, 79));
    DrawPlate(p, QRectF(12, 191, 206, 41));
    DrawPlate(p, QRectF(12, 507, 206, 45));

    DrawStatusLcd(p);

    // The well is 1 px larger than the key on each side, so its rim still shows when the key
    // picture covers the middle.
    DrawWell(p, kScanButton.adjusted(-1.0, -1.0, 1.0, 1.0), style::kPanelShadow, 4.0);
    DrawSideCaption(p, QRectF(110, 114, 104, 10), QStringLiteral("RS-232 LINE"));
    style::DrawCaption(p, QRectF(110, 124, 104, 11), QStringLiteral("ID 0 \u2013 15"), 9, style::kLabel);

    DrawWell(p, kPageSelector.adjusted(-1.0, -1.0, 1.0, 1.0), style::kPanelShadow, 4.0);
    style::DrawCaption(p, QRectF(158, 153, 58, 12), QStringLiteral("PAGE"), 10);
    style::DrawCaption(p, QRectF(158, 166, 58, 11), QStringLiteral("VIEW"), 9, style::kLabel);

    style::DrawCaption(p, QRectF(kPresetRow.left(), 194, 134, 12), QStringLiteral("PRESET"), 10);
    style::DrawCaption(p, QRectF(157, 194, 50, 12), QStringLiteral("GROUP"), 10);

    DrawIconWell(p);

    style::DrawCaption(p, QRectF(kClipboardRow.left(), 512, kClipboardRow.width(), 13), QStringLiteral("SETTINGS"), 10);

    // Maker's plate at the foot of the panel.
    const QRectF plate(34, 566, 162, 36);
    DrawWell(p, plate, style::kPanelShadow.lighter(125), 4.0);
    style::DrawCaption(p, QRectF(plate.left(), plate.top() + 3, plate.width(), 18), QStringLiteral("OSTRA AUDIO"), 14,
                       style::kCaption);
    style::DrawCaption(p, QRectF(plate.left(), plate.top() + 20, plate.width(), 12), QStringLiteral("T:RX EDITOR"), 9,
                       style::kAccent);

    // The angle steps through 0.4, 1.3, 2.2 and 3.1, so the four screws are not turned alike.
    // Fixed steps instead of random ones give the same picture on every run.
    const std::array<QPointF, 4> screws = {QPointF(7, 7), QPointF(223, 7), QPointF(7, 613), QPointF(223, 613)};
    qreal angle = 0.4;
    for (const QPointF& c : screws) {
        DrawScrew(p, c, 3.5, angle);
        angle += 0.9;
    }
}

// One key picture of the panel.
// A key of three frames toggles (off, on, pressed), one of two is pushed
// (normal, pressed).
struct KeyDef {
    // Must be set before the key is painted, because KeyStrip dereferences it without a check. The
    // pointer is not owned and has to stay valid until the stored paint function has run.
    const skin::Picture* picture = nullptr;
    QString label;
    QColor lamp; // colour of the lit legend
    int pixelSize = 9;
    // Has to match the background at the key's place, so that the soft edges blend in. SCAN
    // overrides it because it lies in a well of kPanelShadow and not on a plate.
    QColor under = style::kPanelMid; // what the key sits on
};

QImage KeyStrip(const KeyDef& key)
{
    const int frames = key.picture->Frames();
    // The frame count alone decides the kind of key. With three frames, 0 is up, 1 lit and 2
    // pressed; with two, 0 is up and 1 pressed, as the last frame is the pressed one in both
    // cases.
    const bool toggle = frames == 3;
    return TransparentStrip(*key.picture, key.under, [&](QPainter& p, int frame, const QRectF& box) {
        Face face = Face::Up;
        if (toggle && frame == 1) {
            face = Face::Lit;
        } else if (frame == frames - 1) {
            face = Face::Pressed;
        }
        DrawKey(p, box, key.label, face, key.lamp, key.pixelSize);
    });
}

void AddKey(std::vector<PictureDef>& out, const KeyDef& key)
{
    // The definition is captured by value, because the callers pass temporaries that are gone long
    // before the paint function runs.
    out.push_back({key.picture, [key] { return KeyStrip(key); }});
}

// One segment of the page selector: a key with a status LED and a two-line legend.
void DrawSegment(QPainter& p, const QRectF& r, const QString& name, bool selected, bool pressed)
{
    p.save();
    const QRectF body = r.adjusted(1.5, 1.5, -1.5, -1.5);
    // Held and selected segments share the sunken body. The LED and the text colour are what tell
    // them apart.
    const bool sunk = selected || pressed;
    const QColor base = style::kPanelMid;
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    // Raised, the body runs from light to dark; sunk, it starts darkest at the top, as if the
    // upper edge threw a shadow on it. The line along the top edge changes from light to dark to
    // match.
    g.setColorAt(0.0, sunk ? base.darker(140) : base.lighter(150));
    g.setColorAt(1.0, sunk ? base.darker(105) : base.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(body, 2.5, 2.5);
    p.setPen(QPen(sunk ? QColor(0, 0, 0, 130) : QColor(255, 255, 255, 70), 1.0));
    p.drawLine(QPointF(body.left() + 2.0, body.top() + 0.5), QPointF(body.right() - 2.0, body.top() + 0.5));

    // LED and legend move down 1 px together with the sunken body, otherwise the lettering would
    // seem to float above it.
    const qreal shift = sunk ? 1.0 : 0.0;
    DrawLed(p, QPointF(body.center().x(), body.top() + 6.0 + shift), 2.5, style::kGreenOn, selected);
    // Selected is tested first and wins over pressed if both are set.
    const QColor text = selected ? style::kLcdLit : (pressed ? style::kLabel : style::kCaption);
    // The font is fitted to the segment's name and used for both lines, so "VIEW" has the same
    // size as the name above it.
    const QFont font = FittedFont(style::CaptionFont(9), name, body.width() - 2.0);
    p.setFont(font);
    const QRectF line1(body.left(), body.top() + 12.0 + shift, body.width(), 11.0);
    const QRectF line2(body.left(), body.top() + 23.0 + shift, body.width(), 11.0);
    // Both pairs must have the same type to form one list; QStringLiteral makes the second word a
    // QString like the name. The dark copy 1 px lower is drawn first, so the coloured text lies
    // over its own shadow.
    for (const auto& [rect, word] : {std::pair{line1, name}, std::pair{line2, QStringLiteral("VIEW")}}) {
        p.setPen(QColor(0, 0, 0, 160));
        p.drawText(rect.translated(0.0, 1.0), Qt::AlignCenter, word);
        p.setPen(text);
        p.drawText(rect, Qt::AlignCenter, word);
    }
    p.restore();
}

// Frame 1 all segments unselected, frame 2 all held down, frame 3 all
// selected (the selector copies just the chosen segment from it).
QImage PageSelector()
{
    // Integer division: if the frame width is not a multiple of three, up to two pixel columns at
    // the right show just the backing plate.
    constexpr int kSegment = skin::kPageSelector.frameWidth / 3;
    const std::array<QString, 3> names = {QStringLiteral("STATUS"), QStringLiteral("EDIT"), QStringLiteral("INFO")};
    return TransparentStrip(skin::kPageSelector, style::kPanelShadow, [&](QPainter& p, int frame, const QRectF& box) {
        p.setPen(QPen(style::kPanelShadow, 1.0));
        p.setBrush(style::kPanelShadow);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
        for (int s = 0; s < 3; ++s) {
            const QRectF seg(box.left() + s * kSegment, box.top(), kSegment, box.height());
            // Frames count from zero here, while the comment above the function counts from one:
            // frame 1 is the held one and frame 2 the selected one.
            DrawSegment(p, seg.adjusted(0.0, 0.5, 0.0, -0.5), names[static_cast<std::size_t>(s)], frame == 2,
                        frame == 1);
        }
    });
}

// Mute (red "M") and solo (yellow "S") badges drawn on the icons' foot.
QImage Badges()
{
    // The colour below matches the badge window that DrawIconFrame fills with kPanelShadow, so the
    // rounded corners merge into the icon's foot.
    return TransparentStrip(skin::kBadge, style::kPanelShadow, [](QPainter& p, int frame, const QRectF& box) {
        const QColor fill = frame == 0 ? style::kRedOn : style::kYellowOn;
        const QRectF r = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(fill.darker(220), 1.0));
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0.0, fill.lighter(125));
        g.setColorAt(1.0, fill.darker(115));
        p.setBrush(g);
        p.drawRoundedRect(r, 2.0, 2.0);
        QFont font = style::CaptionFont(8);
        // Letter spacing is also added after the last letter and would push a single letter off
        // centre.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.0);
        p.setFont(font);
        // White reads well on the red badge; the yellow one needs nearly black text.
        p.setPen(frame == 0 ? QColor(255, 255, 255) : QColor(20, 16, 0));
        p.drawText(box.adjusted(0.0, 0.0, 0.0, 0.0), Qt::AlignCenter,
                   frame == 0 ? QStringLiteral("M") : QStringLiteral("S"));
    });
}

// A small arrow key (normal, pressed).
QImage ArrowKeys(const skin::Picture& picture, bool right)
{
    return TransparentStrip(picture, style::kPanelMid, [right](QPainter& p, int frame, const QRectF& box) {
        // The empty label leaves the key face blank for the arrow drawn over it.
        DrawKey(p, box, QString(), frame == 1 ? Face::Pressed : Face::Up, style::kAccent, 8);
        const qreal cx = box.center().x();
        const qreal cy = box.center().y() + (frame == 1 ? 1.0 : 0.0);
        const qreal d = right ? 1.0 : -1.0;
        // The factor d mirrors the triangle about the centre. With cx = 8 a right arrow has its
        // tip at 11 and its base at 6, a left arrow its tip at 5 and its base at 10.
        const QPointF tri[] = {QPointF(cx + 3.0 * d, cy), QPointF(cx - 2.0 * d, cy - 3.0),
                               QPointF(cx - 2.0 * d, cy + 3.0)};
        p.setPen(Qt::NoPen);
        p.setBrush(frame == 1 ? style::kLabel : style::kCaption);
        p.drawPolygon(tri, 3);
    });
}

// A blank framed display board (information pop-up backdrop).
QImage DisplayBoard()
{
    return TransparentStrip(skin::kDisplayBoard, style::kPanelDark, [](QPainter& p, int, const QRectF& box) {
        const QRectF outer = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(style::kPanelShadow, 1.0));
        p.setBrush(style::kPanelMid);
        p.drawRoundedRect(outer, 5.0, 5.0);
        const QRectF face = box.adjusted(6.0, 6.0, -6.0, -6.0);
        DrawWell(p, face, style::kLcdBack, 3.0);
        p.setPen(QPen(QColor(style::kLcdUnlit.red(), style::kLcdUnlit.green(), style::kLcdUnlit.blue(), 180), 1.0));
        // Rules start 18.5 px below the top of the face and repeat each 18 px, ending at least 4
        // px above its bottom. A face 60 px high gets them at 18.5, 36.5 and 54.5.
        for (qreal y = face.top() + 18.5; y < face.bottom() - 4.0; y += 18.0) {
            p.drawLine(QPointF(face.left() + 6.0, y), QPointF(face.right() - 6.0, y));
        }
    });
}

} // namespace

void RegisterSystemPanelPictures(std::vector<PictureDef>& out)
{
    out.push_back(
        {&skin::kSystemBackground, [] { return OpaquePicture(skin::kSystemBackground, DrawSystemBackground); }});
    // The values fill KeyDef by position: picture, label, lamp, pixel size. Where the fifth is
    // left out, the key is taken to lie on kPanelMid, so reordering the struct's fields would
    // break these calls.
    AddKey(out, {&skin::kSaveKey, QStringLiteral("SAVE"), style::kAccent, 11});
    AddKey(out, {&skin::kLoadKey, QStringLiteral("LOAD"), style::kAccent, 11});
    AddKey(out, {&skin::kScanKey, QStringLiteral("SCAN"), style::kGreenOn, 12, style::kPanelShadow});
    AddKey(out, {&skin::kResetKey, QStringLiteral("RESET"), style::kAccent, 9});
    AddKey(out, {&skin::kPasteKey, QStringLiteral("PASTE"), style::kAccent, 9});
    AddKey(out, {&skin::kCopyKey, QStringLiteral("COPY"), style::kAccent, 9});
    AddKey(out, {&skin::kImportKey, QStringLiteral("IMPORT"), style::kAccent, 9});
    AddKey(out, {&skin::kExportKey, QStringLiteral("EXPORT"), style::kAccent, 9});
    AddKey(out, {&skin::kStoreKey, QStringLiteral("STORE"), style::kRedOn, 9});
    AddKey(out, {&skin::kLinkKey, QStringLiteral("LINK"), style::kGreenOn, 9});
    AddKey(out, {&skin::kMenuKey, QStringLiteral("MENU"), style::kAccent, 9});
    AddKey(out, {&skin::kSetupKey, QStringLiteral("SETUP"), style::kAccent, 10});
    // The arrow painter takes arguments, so a lambda binds them; DisplayBoard, PageSelector and
    // Badges take none and are stored directly.
    out.push_back({&skin::kLeftArrowKey, [] { return ArrowKeys(skin::kLeftArrowKey, false); }});
    out.push_back({&skin::kRightArrowKey, [] { return ArrowKeys(skin::kRightArrowKey, true); }});
    out.push_back({&skin::kDisplayBoard, DisplayBoard});
    out.push_back({&skin::kPageSelector, PageSelector});
    out.push_back({&skin::kBadge, Badges});
}

} // namespace syspic

// The groups append to the same vector, so entries already in it are kept and this order of calls
// is the order in the list.
void RegisterSystemPictures(std::vector<PictureDef>& out)
{
    syspic::RegisterSystemPanelPictures(out);
    syspic::RegisterLoudspeakerIcons(out);
    syspic::RegisterDeviceListPictures(out);
    syspic::RegisterInfoPictures(out);
}
