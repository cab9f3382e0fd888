/*
 * These helpers give the skin pictures a common look and turn a painted canvas into its final
 * opaque form. A picture with clear areas starts from NewTransparentImage, is painted with the
 * metal, bevel and caption helpers, and ends in ComposeOverKey, which needs the canvas's alpha to
 * tell background from paint. The painting helpers save and restore the painter, so their pens,
 * brushes and fonts don't leak into the caller's drawing.
 */
#include "tools/skingen/Style.h"

#include <QLinearGradient>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace style {

namespace {

// RegisterFonts in main loads this family's regular and bold files before the pictures are drawn.
const QString kFamily = QStringLiteral("DejaVu Sans");

// Small integer hash: the metal grain must look random yet come out the same
// on every build, so no random generator and no shared state.
std::uint32_t Hash(std::uint32_t v)
{
    // Xor-shifts and odd multipliers are reversible, so different inputs never collide; zero stays
    // zero.
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

QFont MakeFont(int pixelSize, bool bold)
{
    QFont f(kFamily);
    f.setPixelSize(std::max(pixelSize, 1));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

int Channel(qreal v)
{
    // Rounding comes before clamping, so a blend of 254.9999 gives 255 instead of being cut to
    // 254.
    return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
}

} // namespace

QFont CaptionFont(int pixelSize)
{
    QFont f = MakeFont(pixelSize, true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return f;
}

QFont LabelFont(int pixelSize)
{
    return MakeFont(pixelSize, false);
}

void FillMetal(QPainter& p, const QRectF& r, const QColor& base)
{
    if (r.isEmpty()) {
        return;
    }
    p.save();
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0.0, base.lighter(114));
    shade.setColorAt(0.45, base);
    shade.setColorAt(1.0, base.darker(116));
    p.fillRect(r, shade);

    // Brushed grain: faint horizontal streaks of varying length and shade.
    p.setRenderHint(QPainter::Antialiasing, false);
    const int top = static_cast<int>(std::floor(r.top()));
    const int bottom = static_cast<int>(std::ceil(r.bottom()));
    const qreal left = r.left();
    const qreal right = r.right();
    // Colour and top-left corner pick the grain, but size does not: a taller panel at the same
    // place keeps its existing streaks and gains rows.
    const auto seed = static_cast<std::uint32_t>(base.rgb()) ^
                      Hash(static_cast<std::uint32_t>(top * 7919 + static_cast<int>(left) * 104729));
    for (int y = top; y < bottom; ++y) {
        std::uint32_t h = Hash(seed + static_cast<std::uint32_t>(y) * 2654435761U);
        // Starting 0 to 59 pixels early keeps the streaks from lining up at the left edge.
        qreal x = left - static_cast<qreal>(h % 60U);
        while (x < right) {
            h = Hash(h);
            const qreal length = 18.0 + static_cast<qreal>(h % 140U);
            // Tone runs from -5 to 5: 3 gives white at alpha 6, -3 gives black at alpha 9, and 0
            // leaves bare metal.
            const int tone = static_cast<int>((h >> 8) % 11U) - 5;
            if (tone != 0) {
                const QColor c = tone > 0 ? QColor(255, 255, 255, tone * 2) : QColor(0, 0, 0, -tone * 3);
                p.setPen(QPen(c, 1.0));
                const qreal x0 = std::max(x, left);
                // The line's end pixel is painted too, hence the stop one pixel before the right
                // edge.
                const qreal x1 = std::min(x + length, right - 1.0);
                if (x1 > x0) {
                    p.drawLine(QPointF(x0, y), QPointF(x1, y));
                }
            }
            // Each step advances at least 18 pixels, so the loop ends.
            x += length + static_cast<qreal>((h >> 16) % 9U);
        }
    }
    p.restore();
}

void DrawBevel(QPainter& p, const QRectF& r, bool sunken, qreal width)
{
    if (r.isEmpty() || width <= 0.0) {
        return;
    }
    const QColor light = kPanelLight;
    const QColor dark = kPanelShadow;
    const QColor topLeft = sunken ? dark : light;
    const QColor bottomRight = sunken ? light : dark;
    // Half the shorter side is the limit, or the inner corners would cross: width 3 on a 10 x 4
    // rectangle becomes 2.
    const qreal w = std::min(width, std::min(r.width(), r.height()) / 2.0);

    p.save();
    p.setPen(Qt::NoPen);
    // Each edge is a trapezoid so the corners meet on the diagonal.
    const QPointF tl = r.topLeft();
    const QPointF tr = r.topRight();
    const QPointF bl = r.bottomLeft();
    const QPointF br = r.bottomRight();
    const QPointF itl(tl.x() + w, tl.y() + w);
    const QPointF itr(tr.x() - w, tr.y() + w);
    const QPointF ibl(bl.x() + w, bl.y() - w);
    const QPointF ibr(br.x() - w, br.y() - w);
    p.setBrush(topLeft);
    const QPointF topEdge[] = {tl, tr, itr, itl};
    const QPointF leftEdge[] = {tl, itl, ibl, bl};
    p.drawPolygon(topEdge, 4);
    p.drawPolygon(leftEdge, 4);
    p.setBrush(bottomRight);
    const QPointF bottomEdge[] = {bl, ibl, ibr, br};
    const QPointF rightEdge[] = {tr, br, ibr, itr};
    p.drawPolygon(bottomEdge, 4);
    p.drawPolygon(rightEdge, 4);
    p.restore();
}

void DrawCaption(QPainter& p, const QRectF& r, const QString& text, int pixelSize, const QColor& colour, int flags)
{
    p.save();
    p.setFont(CaptionFont(pixelSize));
    // A one-pixel shadow below lifts the letters off the metal.
    p.setPen(QColor(0, 0, 0, 170));
    p.drawText(r.translated(0.0, 1.0), flags, text);
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

QImage NewTransparentImage(int width, int height)
{
    // A zero-sized QImage is null and cannot be painted on.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage ComposeOverKey(const QImage& painted, const QColor& under)
{
    // The blend below multiplies by alpha itself, so it needs straight colours; premultiplied ones
    // would be darkened twice.
    const QImage src = painted.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_RGB32);
    const QRgb key = kKey.rgb();
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb c = in[x];
            const int a = qAlpha(c);
            if (a == 0) {
                dst[x] = key;
                continue;
            }
            QRgb result = c | 0xff000000U;
            if (a < 255) {
                // Red 200 at alpha 51 over red 100 gives 200 * 0.2 + 100 * 0.8 = 120.
                const qreal t = a / 255.0;
                result = qRgb(Channel(qRed(c) * t + under.red() * (1.0 - t)),
                              Channel(qGreen(c) * t + under.green() * (1.0 - t)),
                              Channel(qBlue(c) * t + under.blue() * (1.0 - t)));
            }
            // Visible paint that matches the key would be left out when drawn, so it becomes (255,
            // 1, 255). Green is 0 here, so adding one cannot overflow.
            if ((result & 0x00ffffffU) == (key & 0x00ffffffU)) {
                result = qRgb(qRed(result), qGreen(result) + 1, qBlue(result));
            }
            dst[x] = result;
        }
    }
    return out;
}

} // namespace style
