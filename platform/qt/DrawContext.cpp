#include "platform/DrawContext.h"

#include "platform/qt/BitmapImpl.h"
#include "platform/qt/ProgramFonts.h"

#include <QColor>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Under AddressSanitizer every pixel a row loop touched would be checked on
// its own, which made the loops most of a sanitized run's time. There each
// row is checked once, whole, against the image it lies in, and the loop
// over its pixels runs unchecked; elsewhere the loops are left as they are.
#if defined(__SANITIZE_ADDRESS__)
#define TRX_ROWS_CHECKED_ONCE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRX_ROWS_CHECKED_ONCE 1
#endif
#endif

#ifdef TRX_ROWS_CHECKED_ONCE
#define TRX_ROW_LOOP __attribute__((no_sanitize("address", "undefined"), noinline))

// Stops the program, as the sanitizer would, when a row's pixels do not all
// lie in the image it was made for.
class RowCheck {
public:
    explicit RowCheck(const QImage& image)
        : begin_(reinterpret_cast<const QRgb*>(image.constBits())),
          end_(reinterpret_cast<const QRgb*>(image.constBits() + image.sizeInBytes())), width_(image.width()),
          height_(image.height())
    {
    }

    void operator()(const QRgb* row, int count) const
    {
        if (count < 0 || row < begin_ || row > end_ || count > end_ - row) {
            std::fprintf(stderr, "pixel row of %d outside its %dx%d image\n", count, width_, height_);
            std::abort();
        }
    }

private:
    const QRgb* begin_;
    const QRgb* end_;
    int width_;
    int height_;
};
#else
#define TRX_ROW_LOOP

// Unchecked builds check nothing and look at nothing.
struct RowCheck {
    explicit RowCheck(const QImage&) {}
    void operator()(const QRgb*, int) const {}
};
#endif

TRX_ROW_LOOP void XorRow(QRgb* d, const QRgb* s, int count)
{
    for (int i = 0; i < count; ++i)
        d[i] = (d[i] ^ s[i]) | qtpixels::kOpaque;
}

TRX_ROW_LOOP void AndRow(QRgb* d, const QRgb* s, int count)
{
    for (int i = 0; i < count; ++i)
        d[i] = (d[i] & s[i]) | qtpixels::kOpaque;
}

TRX_ROW_LOOP void OrRow(QRgb* d, const QRgb* s, int count)
{
    for (int i = 0; i < count; ++i)
        d[i] |= s[i];
}

// Every source pixel but those of the key colour.
TRX_ROW_LOOP void KeyedRow(QRgb* d, const QRgb* s, int count, QRgb key)
{
    for (int i = 0; i < count; ++i)
        d[i] = (s[i] | qtpixels::kOpaque) != key ? s[i] : d[i];
}

TRX_ROW_LOOP void FillRow(QRgb* d, int count, QRgb p)
{
    for (int i = 0; i < count; ++i)
        d[i] = p;
}

// A transfer of w x h pixels clipped to both the destination and the source.
struct Span {
    int dx = 0;
    int dy = 0;
    int sx = 0;
    int sy = 0;
    int w = 0;
    int h = 0;
};

Span ClipTransfer(int x, int y, int w, int h, int sx, int sy, const QImage& dst, const QImage& src)
{
    // Leading pixels cut off on either side move both origins together.
    const int skipX = std::max({0, -x, -sx});
    const int skipY = std::max({0, -y, -sy});
    Span s{x + skipX, y + skipY, sx + skipX, sy + skipY, 0, 0};
    s.w = std::min({w - skipX, dst.width() - s.dx, src.width() - s.sx});
    s.h = std::min({h - skipY, dst.height() - s.dy, src.height() - s.sy});
    return s;
}

// Runs `pixel(dstLine, srcLine, count)` over each clipped row. A source that
// is the destination itself is read from a copy, so overlapping transfers
// see the original pixels.
template <typename RowFn>
void ForEachRow(Bitmap& target, const Rect& clip, int x, int y, int w, int h, const Bitmap& src, int sx, int sy,
                RowFn row)
{
    // The clip cuts the destination; the source moves with it.
    const Rect wanted = Rect::FromSize(x, y, w, h).Intersect(clip);
    if (wanted.IsEmpty())
        return;
    sx += wanted.left - x;
    sy += wanted.top - y;
    x = wanted.left;
    y = wanted.top;
    w = wanted.Width();
    h = wanted.Height();
    QImage* dst = qtpixels::MutableImageOf(target);
    const QImage* source = qtpixels::ImageOf(src);
    if (dst == nullptr || source == nullptr || w <= 0 || h <= 0)
        return;
    const Span s = ClipTransfer(x, y, w, h, sx, sy, *dst, *source);
    if (s.w <= 0 || s.h <= 0)
        return;
    QImage snapshot;
    if (source == dst || source->constBits() == dst->constBits()) {
        snapshot = source->copy(s.sx, s.sy, s.w, s.h);
        source = &snapshot;
    }
    const int originX = source == &snapshot ? 0 : s.sx;
    const int originY = source == &snapshot ? 0 : s.sy;
    // Row addresses from the first one on: scanLine would check for shared
    // pixels on every row.
    const qsizetype dstStride = dst->bytesPerLine();
    const qsizetype srcStride = source->bytesPerLine();
    uchar* d = dst->bits() + s.dy * dstStride;
    const uchar* p = source->constBits() + originY * srcStride;
    const RowCheck inTarget(*dst);
    const RowCheck inSource(*source);
    for (int r = 0; r < s.h; ++r, d += dstStride, p += srcStride) {
        QRgb* const to = reinterpret_cast<QRgb*>(d) + s.dx;
        const QRgb* const from = reinterpret_cast<const QRgb*>(p) + originX;
        inTarget(to, s.w);
        inSource(from, s.w);
        row(to, from, s.w);
    }
}

// Pixels of one image addressed directly: rows looked up once, not per pixel.
struct PixelRows {
    QRgb* bits;
    qsizetype stride; // in pixels
    Rect clip;        // what may be written, inside the image

    void Put(std::int64_t x, std::int64_t y, QRgb p, RasterOp op) const
    {
        if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom)
            return;
        QRgb& d = bits[static_cast<qsizetype>(y) * stride + static_cast<qsizetype>(x)];
        d = op == RasterOp::Or ? d | p : p;
    }
};

// Inclusive range of major-axis steps whose major coordinate lies in
// [low, high); empty when last < first.
struct StepRange {
    std::int64_t first;
    std::int64_t last;
};

StepRange VisibleSteps(std::int64_t start, int dir, std::int64_t steps, int low, int high)
{
    // Coordinates along the major axis: start + dir * i for i in [0, steps).
    std::int64_t first = 0;
    std::int64_t last = steps - 1;
    if (dir > 0) {
        first = std::max(first, low - start);
        last = std::min(last, high - 1 - start);
    } else {
        first = std::max(first, start - (high - 1));
        last = std::min(last, start - low);
    }
    return {first, last};
}

// Bresenham-equivalent closed form, end point excluded: pixel i lies at
// major = a0 + i, minor = b0 + round(i * dminor / steps), ties away from the
// start. Only the steps inside the clip are walked, so far-off end points
// cost nothing; the rounding is carried from step to step, as exact as the
// closed form.
void DrawSegment(const PixelRows& rows, Point from, Point to, QRgb p, RasterOp op)
{
    const std::int64_t dx = std::int64_t{to.x} - from.x;
    const std::int64_t dy = std::int64_t{to.y} - from.y;
    const std::int64_t adx = std::llabs(dx);
    const std::int64_t ady = std::llabs(dy);
    const bool xMajor = adx >= ady;
    const std::int64_t steps = xMajor ? adx : ady;
    if (steps == 0)
        return;
    const int majorDir = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int minorDir = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t minorSpan = xMajor ? ady : adx;
    const std::int64_t majorStart = xMajor ? from.x : from.y;
    const std::int64_t minorStart = xMajor ? from.y : from.x;
    const StepRange range = xMajor ? VisibleSteps(majorStart, majorDir, steps, rows.clip.left, rows.clip.right)
                                   : VisibleSteps(majorStart, majorDir, steps, rows.clip.top, rows.clip.bottom);
    if (range.last < range.first)
        return;
    // minor offset at step i: q = (2·i·span + steps) div (2·steps), kept with
    // its remainder; span <= steps, so q grows by at most one a step.
    const std::int64_t twoSteps = 2 * steps;
    std::int64_t q = 0;
    std::int64_t remainder = steps;
    if (range.first > 0) {
        const std::int64_t numerator = 2 * range.first * minorSpan + steps;
        q = numerator / twoSteps;
        remainder = numerator % twoSteps;
    }
    for (std::int64_t i = range.first; i <= range.last; ++i) {
        const std::int64_t major = majorStart + majorDir * i;
        const std::int64_t minor = minorStart + minorDir * q;
        if (xMajor)
            rows.Put(major, minor, p, op);
        else
            rows.Put(minor, major, p, op);
        remainder += 2 * minorSpan;
        if (remainder >= twoSteps) {
            remainder -= twoSteps;
            ++q;
        }
    }
}

// Where a line starts; its width is measured only when the alignment needs it.
int AlignedLeft(const Rect& r, const QString& line, const ResolvedFont& font, unsigned format)
{
    if ((format & kTextRight) != 0)
        return r.right - programfonts::Width(line, font);
    if ((format & kTextCentre) != 0)
        return (r.left + r.right - programfonts::Width(line, font)) >> 1;
    return r.left;
}

int AlignedTop(const Rect& r, int height, unsigned format)
{
    // As the window system does, vertical placement needs a single line.
    if ((format & kTextSingleLine) == 0)
        return r.top;
    if ((format & kTextBottom) != 0)
        return r.bottom - height;
    if ((format & kTextVCentre) != 0)
        return (r.top + r.bottom - height) >> 1;
    return r.top;
}

} // namespace

DrawContext::DrawContext(Bitmap& target) : target_(target), clip_{0, 0, target.Width(), target.Height()}
{
}

DrawContext::~DrawContext() = default;

void DrawContext::Blit(int x, int y, int w, int h, const Bitmap& src, int sx, int sy, RasterOp op)
{
    // One loop per operation, so that each row is a plain pass the compiler
    // can run on vector registers.
    switch (op) {
    case RasterOp::Copy:
        // Rows never overlap: a transfer within one bitmap reads a snapshot.
        ForEachRow(target_, clip_, x, y, w, h, src, sx, sy, [](QRgb* d, const QRgb* s, int count) {
            std::memcpy(d, s, static_cast<std::size_t>(count) * sizeof(QRgb));
        });
        return;
    case RasterOp::Xor:
        ForEachRow(target_, clip_, x, y, w, h, src, sx, sy,
                   [](QRgb* d, const QRgb* s, int count) { XorRow(d, s, count); });
        return;
    case RasterOp::And:
        ForEachRow(target_, clip_, x, y, w, h, src, sx, sy,
                   [](QRgb* d, const QRgb* s, int count) { AndRow(d, s, count); });
        return;
    case RasterOp::Or:
        ForEachRow(target_, clip_, x, y, w, h, src, sx, sy,
                   [](QRgb* d, const QRgb* s, int count) { OrRow(d, s, count); });
        return;
    }
}

void DrawContext::BlitKeyed(int x, int y, int w, int h, const Bitmap& src, int sx, int sy, Colour key)
{
    const QRgb k = qtpixels::FromColour(key);
    ForEachRow(target_, clip_, x, y, w, h, src, sx, sy,
               [k](QRgb* d, const QRgb* s, int count) { KeyedRow(d, s, count, k); });
}

void DrawContext::FillRect(const Rect& r, Colour c)
{
    QImage* image = qtpixels::MutableImageOf(target_);
    if (image == nullptr || c == kNoColour)
        return;
    const Rect area = r.Intersect(Rect{0, 0, image->width(), image->height()}).Intersect(clip_);
    if (area.IsEmpty())
        return;
    const QRgb p = qtpixels::FromColour(c);
    const qsizetype stride = image->bytesPerLine();
    uchar* line = image->bits() + area.top * stride;
    const RowCheck inImage(*image);
    for (int y = area.top; y < area.bottom; ++y, line += stride) {
        QRgb* const row = reinterpret_cast<QRgb*>(line) + area.left;
        inImage(row, area.Width());
        FillRow(row, area.Width(), p);
    }
}

void DrawContext::Polyline(const std::vector<Point>& points, Colour c)
{
    Polyline(points, c, Point{0, 0}, Rect{0, 0, Width(), Height()}, RasterOp::Copy);
}

void DrawContext::Polyline(std::span<const Point> points, Colour c, Point origin, const Rect& clip, RasterOp op)
{
    QImage* image = qtpixels::MutableImageOf(target_);
    if (image == nullptr || c == kNoColour || points.size() < 2)
        return;
    const Rect area = clip.Intersect(Rect{0, 0, image->width(), image->height()}).Intersect(clip_);
    if (area.IsEmpty())
        return;
    const PixelRows rows{reinterpret_cast<QRgb*>(image->bits()), image->bytesPerLine() / 4, area};
    const QRgb p = qtpixels::FromColour(c);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Point from{points[i - 1].x + origin.x, points[i - 1].y + origin.y};
        const Point to{points[i].x + origin.x, points[i].y + origin.y};
        DrawSegment(rows, from, to, p, op == RasterOp::Or ? RasterOp::Or : RasterOp::Copy);
    }
}

void DrawContext::DrawText(std::string_view text, const Rect& r, unsigned format, const FontRequest& font, Colour c,
                           int charExtra)
{
    QImage* image = qtpixels::MutableImageOf(target_);
    if (image == nullptr || c == kNoColour || text.empty() || r.IsEmpty())
        return;
    const ResolvedFont resolved = programfonts::Resolve(font, charExtra);
    QString shown = programfonts::DisplayText(text, resolved);
    QStringList lines;
    if ((format & kTextSingleLine) != 0) {
        shown.remove(QLatin1Char('\r'));
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << shown;
    } else {
        lines = shown.split(QLatin1Char('\n'));
    }

    const Rect shownIn = r.Intersect(clip_);
    if (shownIn.IsEmpty())
        return;
    QPainter painter(image);
    painter.setClipRect(QRect(shownIn.left, shownIn.top, shownIn.Width(), shownIn.Height()));
    painter.setFont(resolved.font);
    painter.setPen(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
    painter.setBackgroundMode(Qt::TransparentMode);
    int top = AlignedTop(r, resolved.cellHeight, format);
    for (QString& line : lines) {
        line.remove(QLatin1Char('\r'));
        const int left = AlignedLeft(r, line, resolved, format);
        painter.drawText(QPointF(left, top + resolved.ascent), line);
        top += resolved.cellHeight;
    }
}

int DrawContext::TextWidth(std::string_view text, const FontRequest& font, int charExtra) const
{
    const ResolvedFont resolved = programfonts::Resolve(font, charExtra);
    return programfonts::Width(programfonts::DisplayText(text, resolved), resolved);
}
