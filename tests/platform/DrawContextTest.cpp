/*
 * Pixel-level tests for Bitmap and DrawContext, run on bitmaps a few pixels wide so that expected
 * results can be worked out by hand. A typical test fills a target with one colour, wraps it in a
 * DrawContext, draws, and reads the pixels back through Bitmap::Pixel. The context draws straight
 * into the bitmap it was built on, so there is no flush step between drawing and checking. Raster
 * operations, blit clipping and polylines are table-driven: a struct holds input and expected
 * result, and one test body runs for each row. The rest cover copies, resources, PNG files, fills
 * and the clip rectangle.
 */
#include "platform/DrawContext.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The two colours differ in all three channels and share some set bits, so Copy, Xor, And and Or
// each give a different result. For the first channel, 0x12 and 0xF0 give 0xF0, 0xE2, 0x10 and
// 0xF2.
constexpr Colour kA = Rgb(0x12, 0x34, 0x56);
constexpr Colour kB = Rgb(0xF0, 0x0F, 0xAA);

struct OpCase {
    RasterOp op;
    Colour dst;
    Colour src;
    Colour expected;
};

// The parameterised suite registers under its instantiation prefix, as AllOps/RasterOps, which
// lets the plain TEST below use the name RasterOps as well.
class RasterOps : public testing::TestWithParam<OpCase> {};

TEST_P(RasterOps, CombineTheTwentyFourBitValuesExactly)
{
    const OpCase c = GetParam();
    Bitmap target(3, 3, c.dst);
    const Bitmap source(3, 3, c.src);
    DrawContext dc(target);
    // Only the centre pixel of the 3 x 3 target is drawn. The corners checked afterwards show that
    // a one-pixel transfer does not spill over.
    dc.Blit(1, 1, 1, 1, source, 0, 0, c.op);
    EXPECT_EQ(target.Pixel(1, 1), c.expected);
    EXPECT_EQ(target.Pixel(0, 0), c.dst);
    EXPECT_EQ(target.Pixel(2, 2), c.dst);
}

// Besides the mixed colours, the rows hold the identities that masked drawing relies on: a colour
// xored with itself is 0, And with white keeps the source, and Or with black keeps the source.
INSTANTIATE_TEST_SUITE_P(AllOps, RasterOps,
                         testing::Values(OpCase{RasterOp::Copy, kA, kB, kB}, OpCase{RasterOp::Xor, kA, kB, kA ^ kB},
                                         OpCase{RasterOp::Xor, kA, kA, 0}, OpCase{RasterOp::And, kA, kB, kA& kB},
                                         OpCase{RasterOp::And, 0xFFFFFF, kB, kB}, OpCase{RasterOp::Or, kA, kB, kA | kB},
                                         OpCase{RasterOp::Or, 0, kB, kB}));

// Three transfers with a mask, the window system's way of drawing with a
// key colour, must leave exactly the source or the destination.
TEST(RasterOps, XorAndXorMaskLeavesDestinationOrSource)
{
    Bitmap target(2, 1, kA);
    Bitmap source(2, 1, kB);
    Bitmap mask(2, 1, 0xFFFFFF);
    // The mask is white at x = 0 and black at x = 1, so one row covers both outcomes.
    mask.SetPixel(1, 0, 0);
    DrawContext dc(target);
    dc.Blit(0, 0, 2, 1, source, 0, 0, RasterOp::Xor);
    // After the first Xor both pixels hold kA ^ kB. White keeps that value, and the last Xor with
    // kB turns it back into kA; black clears it to 0, and the last Xor leaves kB.
    dc.Blit(0, 0, 2, 1, mask, 0, 0, RasterOp::And);
    dc.Blit(0, 0, 2, 1, source, 0, 0, RasterOp::Xor);
    EXPECT_EQ(target.Pixel(0, 0), kA);
    EXPECT_EQ(target.Pixel(1, 0), kB);
}

// A 4 x 4 source whose pixel (x, y) is Rgb(x, y, 9).
Bitmap Gradient()
{
    // Each pixel encodes its own position, so a test can tell from the colour alone which source
    // pixel arrived.
    Bitmap b(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b.SetPixel(x, y, Rgb(x, y, 9));
    return b;
}

// One blit of the 4 x 4 gradient to (x, y) in a 5 x 5 target, reading from (sx, sy). When written
// is 0, the two points are placeholders and are not looked at.
struct ClipCase {
    int x, y, sx, sy;
    Point firstDst; // first destination pixel written
    Point firstSrc; // the source pixel that lands there
    int written;    // pixels written in all
};

class BlitClipping : public testing::TestWithParam<ClipCase> {};

TEST_P(BlitClipping, WritesOnlyTheOverlapAndKeepsAlignment)
{
    const ClipCase c = GetParam();
    // Gradient channels are at most 9, so a copied pixel can't be mistaken for the background and
    // counting changed pixels gives the number written.
    const Colour background = Rgb(200, 200, 200);
    Bitmap target(5, 5, background);
    DrawContext dc(target);
    dc.Blit(c.x, c.y, 4, 4, Gradient(), c.sx, c.sy);
    int written = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            written += target.Pixel(x, y) != background ? 1 : 0;
    EXPECT_EQ(written, c.written);
    // The count alone would also pass if the right number of pixels came from the wrong place.
    // This check ties a destination pixel to its source pixel, which fails if clipping the left or
    // top edge does not shift the source start by the same amount.
    if (c.written > 0) {
        EXPECT_EQ(target.Pixel(c.firstDst.x, c.firstDst.y), Rgb(c.firstSrc.x, c.firstSrc.y, 9));
    }
}

// In the first row the destination spans -2 to 1 on both axes, so 2 x 2 pixels remain and source
// (2, 2) lands on (0, 0). In the third, source column -1 has no pixels, which leaves 3 columns by
// 4 rows, or 12. In the fourth, columns 2 and 3 of row 3 are all that is left of the source, hence
// 2.
INSTANTIATE_TEST_SUITE_P(Edges, BlitClipping,
                         testing::Values(ClipCase{-2, -2, 0, 0, {0, 0}, {2, 2}, 4}, // off the top-left
                                         ClipCase{3, 3, 0, 0, {3, 3}, {0, 0}, 4},   // off the bottom-right
                                         ClipCase{0, 0, -1, 0, {1, 0}, {0, 0}, 12}, // source starts outside
                                         ClipCase{1, 1, 2, 3, {1, 1}, {2, 3}, 2},   // source runs out
                                         ClipCase{9, 0, 0, 0, {0, 0}, {0, 0}, 0},   // nothing overlaps
                                         ClipCase{0, 0, 0, 0, {3, 3}, {3, 3}, 16}));

TEST(BlitKeyed, SkipsKeyPixelsEvenWhereTheDestinationHoldsTheKey)
{
    const Colour key = Rgb(255, 0, 255);
    Bitmap source(3, 1, key);
    source.SetPixel(1, 0, Rgb(254, 0, 255)); // one step from the key: drawn
    // The target is filled with the key itself, so a method that used the destination's colour to
    // decide what to draw would go wrong at x = 1. Only the source pixel may decide.
    Bitmap target(3, 2, key);
    target.SetPixel(0, 0, kA);
    DrawContext dc(target);
    dc.BlitKeyed(0, 0, 3, 1, source, 0, 0, key);
    EXPECT_EQ(target.Pixel(0, 0), kA);
    EXPECT_EQ(target.Pixel(1, 0), Rgb(254, 0, 255));
    EXPECT_EQ(target.Pixel(2, 0), key);
}

TEST(Blit, OverlappingTransferWithinOneBitmapReadsTheOriginal)
{
    Bitmap b = Gradient();
    DrawContext dc(b);
    // Columns 0 to 2 move one to the right within the same row. A plain left-to-right copy would
    // read pixels it had just written and smear (0, 0, 9) over all three.
    dc.Blit(1, 0, 3, 1, b, 0, 0);
    EXPECT_EQ(b.Pixel(1, 0), Rgb(0, 0, 9));
    EXPECT_EQ(b.Pixel(2, 0), Rgb(1, 0, 9));
    EXPECT_EQ(b.Pixel(3, 0), Rgb(2, 0, 9));
}

TEST(Bitmap, CopiesKeepTheirPixelsWhenTheOriginalIsDrawnInto)
{
    Bitmap original(2, 2, kA);
    const Bitmap copy = original;
    DrawContext dc(original);
    // The original is changed in two ways, through a DrawContext and through SetPixel, because
    // either one could write into pixels still shared with the copy.
    dc.FillRect({0, 0, 2, 2}, kB);
    original.SetPixel(1, 1, 0);
    EXPECT_EQ(copy.Pixel(0, 0), kA);
    EXPECT_EQ(copy.Pixel(1, 1), kA);
    EXPECT_EQ(original.Pixel(0, 0), kB);
}

TEST(Bitmap, DrawingIntoAPictureLeavesTheNextLoadOfItAsItWas)
{
    Bitmap first = Bitmap::FromResource(168);
    ASSERT_FALSE(first.IsNull());
    const Colour corner = first.Pixel(0, 0);
    const Colour inside = first.Pixel(40, 40);
    // Xor with 0xFFFFFF flips all 24 colour bits, so the fill is sure to differ from the corner's
    // old colour. If loads shared their pixels, the second load would show it.
    DrawContext(first).FillRect(first.Bounds(), corner ^ 0xFFFFFFu);
    Bitmap second = Bitmap::FromResource(168);
    EXPECT_EQ(second.Pixel(0, 0), corner);
    second.SetPixel(40, 40, inside ^ 0xFFFFFFu);
    // The third load checks the same for SetPixel, this time on a bitmap that was itself a
    // repeated load.
    EXPECT_EQ(Bitmap::FromResource(168).Pixel(40, 40), inside);
}

TEST(Bitmap, OutOfRangeAndNullReadsGiveNoColour)
{
    const Bitmap b(2, 2, kA);
    // Each point lies one step beyond one edge of the 2 x 2 bitmap, where valid coordinates run
    // from 0 to 1.
    for (const Point p : {Point{-1, 0}, Point{0, -1}, Point{2, 0}, Point{0, 2}})
        EXPECT_EQ(b.Pixel(p.x, p.y), kNoColour);
    EXPECT_TRUE(Bitmap().IsNull());
    EXPECT_TRUE(Bitmap(0, 5).IsNull());
    EXPECT_TRUE(Bitmap::FromResource(-12345).IsNull());
    EXPECT_TRUE(Bitmap::FromFile("/nonexistent/picture.png").IsNull());
}

TEST(Bitmap, PngRoundTripIsExactAndAlphaDoesNotPremultiply)
{
    const QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("p.png")).toStdString();
    // The three channels differ, so swapped red and blue would show up after the round trip.
    Bitmap b(2, 1, Rgb(1, 2, 3));
    b.SetPixel(1, 0, Rgb(250, 128, 7));
    ASSERT_TRUE(b.SavePng(path));
    const Bitmap back = Bitmap::FromFile(path);
    EXPECT_EQ(back.Pixel(0, 0), Rgb(1, 2, 3));
    EXPECT_EQ(back.Pixel(1, 0), Rgb(250, 128, 7));

    QImage translucent(1, 1, QImage::Format_ARGB32);
    // With alpha 10 of 255, premultiplied storage would shrink 200 to about 8 and lose the exact
    // value. The loader must drop the alpha and keep the colour as written.
    translucent.setPixel(0, 0, qRgba(200, 100, 50, 10));
    const std::string alphaPath = QDir(dir.path()).filePath(QStringLiteral("a.png")).toStdString();
    ASSERT_TRUE(translucent.save(QString::fromStdString(alphaPath)));
    EXPECT_EQ(Bitmap::FromFile(alphaPath).Pixel(0, 0), Rgb(200, 100, 50));
}

TEST(FillRect, ClipsAndNoColourFillsNothing)
{
    Bitmap b(3, 3, kA);
    DrawContext dc(b);
    // Right and bottom are exclusive, so clipping leaves just pixel (0, 0).
    dc.FillRect({-5, -5, 1, 1}, kB);
    dc.FillRect({0, 0, 3, 3}, kNoColour);
    // Right and bottom lie before left and top. If the corners were swapped into order, pixel (1,
    // 1) would be filled, which the checks below would catch.
    dc.FillRect({2, 2, 1, 1}, kB); // empty
    EXPECT_EQ(b.Pixel(0, 0), kB);
    EXPECT_EQ(b.Pixel(1, 0), kA);
    EXPECT_EQ(b.Pixel(1, 1), kA);
    EXPECT_EQ(b.Pixel(2, 2), kA);
}

// The pixels a polyline sets, as a row-major string of '#' and '.'.
std::string Drawn(const std::vector<Point>& points, int w, int h)
{
    Bitmap b(w, h);
    DrawContext dc(b);
    dc.Polyline(points, kB);
    std::string s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            s += b.Pixel(x, y) == kB ? '#' : '.';
        // The last row gets its slash too, so the expected strings end in one.
        s += '/';
    }
    return s;
}

struct LineCase {
    std::vector<Point> points;
    int w, h;
    std::string expected;
};

class PolylineCases : public testing::TestWithParam<LineCase> {};

TEST_P(PolylineCases, OnePixelPenWithoutTheLastPoint)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(Drawn(c.points, c.w, c.h), c.expected);
}

// The end point is left out, so the same segment drawn backwards sets a different pixel set. In
// the slope from (0, 0) to (4, 2), y is 0.5 at x = 1 and 1.5 at x = 3, and both halves go to the
// larger y. The far-off horizontal line is 4,000,000,000 long, which does not fit in 32-bit signed
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PolylineCases,
    testing::Values(LineCase{{{0, 0}, {4, 0}}, 5, 1, "####./"}, LineCase{{{4, 0}, {0, 0}}, 5, 1, ".####/"},
                    LineCase{{{0, 0}, {2, 0}, {2, 2}}, 3, 3, "###/..#/.../"}, // joints drawn, end left out
                    LineCase{{{0, 0}, {3, 3}}, 4, 4, "#.../.#../..#./..../"},
                    LineCase{{{0, 0}, {4, 2}}, 5, 3, "#..../.##../...#./"}, LineCase{{{1, 1}}, 3, 3, ".../.../.../"},
                    // Far-off end points: clipped, the visible part as usual.
                    LineCase{{{-2000000000, 1}, {2000000000, 1}}, 4, 3, "..../####/..../"},
                    LineCase{{{2, -1000000}, {2, 1000000}}, 4, 2, "..#./..#./"}));

// Every kind of drawing keeps inside the clip, as a panel drawing straight
// into the window's picture must.
TEST(DrawContextClip, NothingOutsideTheClipChanges)
{
    const Bitmap source(8, 8, kB);
    Bitmap keyed(8, 8, kB);
    // The single key pixel lies outside the clip used below, so all the pixels inside it should be
    // drawn.
    keyed.SetPixel(0, 0, Rgb(255, 0, 255));
    const struct {
        const char* what;
        std::function<void(DrawContext&)> draw;
    } cases[] = {
        {"copy", [&](DrawContext& dc) { dc.Blit(0, 0, 8, 8, source, 0, 0); }},
        {"or", [&](DrawContext& dc) { dc.Blit(0, 0, 8, 8, source, 0, 0, RasterOp::Or); }},
        {"keyed", [&](DrawContext& dc) { dc.BlitKeyed(0, 0, 8, 8, keyed, 0, 0, Rgb(255, 0, 255)); }},
        {"fill",
         [](DrawContext& dc) {
             dc.FillRect({0, 0, 8, 8}, kB);
         }},
        {"pixel",
         [](DrawContext& dc) {
             for (int i = 0; i < 8; ++i)
                 dc.SetPixel(i, i, kB);
         }},
        {"line",
         [](DrawContext& dc) {
             dc.Polyline({{0, 0}, {8, 8}}, kB);
         }},
        {"text",
         [](DrawContext& dc) {
             dc.DrawText("WWWW", {0, 0, 8, 8}, kTextLeft, {"Sans", 120}, kB);
         }},
    };
    const Rect clip{2, 2, 6, 6};
    for (const auto& c : cases) {
        Bitmap target(8, 8, kA);
        DrawContext dc(target);
        dc.SetClip(clip);
        c.draw(dc);
        int inside = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                // The clip covers columns and rows 2 to 5. Outside it the first changed pixel ends
                // the test, and the message names the drawing kind and the position.
                if (!clip.Contains(x, y))
                    ASSERT_EQ(target.Pixel(x, y), kA) << c.what << " at " << x << "," << y;
                else
                    inside += target.Pixel(x, y) != kA;
            }
        }
        // Without this count, a drawing method that did nothing at all would pass.
        EXPECT_GT(inside, 0) << c.what << " drew inside the clip";
    }
}

} // namespace
