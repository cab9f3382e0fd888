/*
 * Exercises CSkinImage by handing it generated bitmaps, drawing from it onto small targets through
 * a DrawContext and reading pixels back. Where frames must be told apart, the source is painted so
 * that a pixel's red value is its one-based frame number, and a wrong frame shows as a wrong
 * colour. Key pixels at known places then tell drawing with holes from opaque copying. The last
 * test uses pictures from the skin namespace instead, and compares an image loaded at once with
 * one loaded when first drawn.
 */
#include "ui/SkinImage.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The numbered frames have a blue value of 0, so none of their colours can be mistaken for the
// key.
constexpr Colour kKey = Rgb(255, 0, 255);

// Each frame of a fw x fh grid filled with a colour made from its number;
// the key colour at the very top-left pixel and at the centre of frame 2.
Bitmap NumberedFrames(int w, int h, int fw, int fh)
{
    Bitmap b(w, h);
    // Whole frames across. The width should be a multiple of fw, or the pixels left over on the
    // right get the number of the next row's first frame.
    const int columns = w / fw;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // With 40 x 20 pixels and 10 x 10 frames there are 4 columns, so pixel (35, 12) gives
            // 1 * 4 + 3 + 1 = 8.
            const int frame = (y / fh) * columns + x / fw + 1;
            b.SetPixel(x, y, Rgb(frame, 100, 0));
        }
    }
    b.SetPixel(0, 0, kKey);
    // For 10 x 10 frames this is (15, 5), so the picture needs at least two columns.
    b.SetPixel(fw + fw / 2, fh / 2, kKey);
    return b;
}

TEST(SkinImage, FrameGeometry)
{
    struct Case {
        int w, h, fw, fh;
        int columns, rows, frames, frameWidth, frameHeight;
    };
    // A frame size of 0 takes the picture's own size in that direction. Division rounds down, so
    // 100 / 30 gives 3 columns.
    const std::vector<Case> cases{
        {184, 184, 23, 23, 8, 8, 64, 23, 23},
        {184, 184, 0, 0, 1, 1, 1, 184, 184},
        {100, 20, 30, 20, 3, 1, 3, 30, 20}, // the 10 pixels on the right are never drawn
        {46, 100, 46, 20, 1, 5, 5, 46, 20},
        {20, 20, 30, 0, 0, 1, 0, 30, 20}, // a frame wider than the picture: no frames
    };
    for (const Case& c : cases) {
        CSkinImage image;
        // Adopting succeeds even in the case that ends up with no frames.
        ASSERT_TRUE(image.Adopt(Bitmap(c.w, c.h), c.fw, c.fh));
        EXPECT_EQ(image.GetColumns(), c.columns) << c.w << "x" << c.h << "/" << c.fw;
        EXPECT_EQ(image.GetRows(), c.rows) << c.w << "x" << c.h << "/" << c.fw;
        EXPECT_EQ(image.GetFrameCount(), c.frames) << c.w << "x" << c.h << "/" << c.fw;
        EXPECT_EQ(image.GetFrameWidth(), c.frameWidth);
        EXPECT_EQ(image.GetFrameHeight(), c.frameHeight);
    }
}

TEST(SkinImage, FramesAreNumberedFromOneRowByRow)
{
    CSkinImage image;
    ASSERT_TRUE(image.Adopt(Bitmap(184, 184), 23, 23));
    EXPECT_EQ(image.FrameOrigin(1), (Point{0, 0}));
    // Frame 8 is the last of the first row: 7 * 23 = 161. Frame 9 starts the next row at y = 23.
    EXPECT_EQ(image.FrameOrigin(8), (Point{161, 0}));
    EXPECT_EQ(image.FrameOrigin(9), (Point{0, 23}));
    EXPECT_EQ(image.FrameOrigin(64), (Point{161, 161}));
}

TEST(SkinImage, NotLoadedOrMissingDrawsNothing)
{
    CSkinImage image;
    EXPECT_FALSE(image.Adopt(Bitmap(), 0, 0));
    EXPECT_FALSE(image.Load(-12345, 0, 0));
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.GetFrameCount(), 0);
    Bitmap target(10, 10, Rgb(7, 7, 7));
    DrawContext dc(target);
    image.DrawFrame(dc, 1, 0, 0);
    image.DrawRegion(dc, Rect{0, 0, 10, 10}, 0, 0);
    EXPECT_EQ(target.Pixel(5, 5), Rgb(7, 7, 7));
}

TEST(SkinImage, FrameDrawLeavesKeyPixelsAndCopiesTheRestExactly)
{
    CSkinImage image;
    ASSERT_TRUE(image.Adopt(NumberedFrames(40, 20, 10, 10), 10, 10));
    // The destination already holds the key colour: nothing may bleed through.
    Bitmap target(30, 30, kKey);
    // Frame 2 is drawn at (11, 11) and its hole is 5 pixels in, at (16, 16). A colour of its own
    // there shows that the target's pixel is kept.
    target.SetPixel(16, 16, Rgb(1, 2, 3));
    DrawContext dc(target);

    image.DrawFrame(dc, 2, 11, 11);
    EXPECT_EQ(target.Pixel(11, 11), Rgb(2, 100, 0));
    // The frame's last pixel: 11 + 10 - 1 = 20.
    EXPECT_EQ(target.Pixel(20, 20), Rgb(2, 100, 0));
    EXPECT_EQ(target.Pixel(16, 16), Rgb(1, 2, 3)); // the hole at frame 2's centre
    EXPECT_EQ(target.Pixel(21, 21), kKey);         // outside the frame

    image.DrawFrame(dc, 1, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), kKey); // left out
    EXPECT_EQ(target.Pixel(1, 0), Rgb(1, 100, 0));

    image.DrawFrame(dc, 8, 0, 0); // second row, last column
    EXPECT_EQ(target.Pixel(3, 3), Rgb(8, 100, 0));
}

TEST(SkinImage, FramePartDrawsOnlyThePartAndStaysInsideTheFrame)
{
    CSkinImage image;
    ASSERT_TRUE(image.Adopt(NumberedFrames(40, 20, 10, 10), 10, 10));
    Bitmap target(30, 30, Rgb(9, 9, 9));
    DrawContext dc(target);

    // The right and bottom edges are exclusive: columns 2 to 4 land on x = 12 to 14, and x = 15
    // stays grey.
    image.DrawFramePart(dc, 3, Rect{2, 3, 5, 6}, 12, 13);
    EXPECT_EQ(target.Pixel(12, 13), Rgb(3, 100, 0));
    EXPECT_EQ(target.Pixel(14, 15), Rgb(3, 100, 0));
    EXPECT_EQ(target.Pixel(15, 15), Rgb(9, 9, 9));
    EXPECT_EQ(target.Pixel(11, 13), Rgb(9, 9, 9));

    // A part reaching past the frame's right edge does not show frame 4.
    image.DrawFramePart(dc, 3, Rect{8, 0, 14, 2}, 0, 20);
    // Cut at the frame's width of 10, columns 8 and 9 remain and land on x = 0 and 1.
    EXPECT_EQ(target.Pixel(1, 20), Rgb(3, 100, 0));
    EXPECT_EQ(target.Pixel(2, 20), Rgb(9, 9, 9));
}

TEST(SkinImage, OutOfRangeFramesDrawNothing)
{
    CSkinImage image;
    ASSERT_TRUE(image.Adopt(NumberedFrames(40, 20, 10, 10), 10, 10));
    Bitmap target(10, 10, Rgb(9, 9, 9));
    DrawContext dc(target);
    // The picture has 8 frames, so 9 is the first number past the end.
    for (const int frame : {0, -1, 9, 100}) {
        image.DrawFrame(dc, frame, 0, 0);
        EXPECT_EQ(target.Pixel(5, 5), Rgb(9, 9, 9)) << frame;
    }
}

TEST(SkinImage, RegionIsOpaque)
{
    CSkinImage image;
    ASSERT_TRUE(image.Adopt(NumberedFrames(40, 20, 10, 10), 10, 10));
    Bitmap target(40, 20, Rgb(9, 9, 9));
    DrawContext dc(target);
    // The rectangle counts in pixels of the whole picture, so this one spans frames 1 and 2.
    image.DrawRegion(dc, Rect{0, 0, 20, 10}, 0, 0);
    EXPECT_EQ(target.Pixel(0, 0), kKey);
    EXPECT_EQ(target.Pixel(15, 5), kKey);
    EXPECT_EQ(target.Pixel(19, 9), Rgb(2, 100, 0));
    EXPECT_EQ(target.Pixel(20, 9), Rgb(9, 9, 9));
}

} // namespace

namespace {

// Draws a frame, a part and a region of `image` on a grey ground.
Bitmap DrawnBy(const CSkinImage& image)
{
    Bitmap target(120, 60, Rgb(7, 7, 7));
    DrawContext dc(target);
    image.DrawFrame(dc, 2, 0, 0);
    image.DrawFramePart(dc, 9, Rect{3, 4, 20, 20}, 30, 0);
    image.DrawRegion(dc, Rect{10, 10, 60, 40}, 60, 10);
    return target;
}

} // namespace

TEST(SkinImage, APictureLoadedWhenDrawnKnowsItsFramesAtOnceAndDrawsAsOneLoadedBefore)
{
    for (const skin::Picture* picture : {&skin::kKnob, &skin::kInfoBackground, &skin::kGreenLamp}) {
        CSkinImage now;
        ASSERT_TRUE(now.Load(*picture));
        CSkinImage later;
        later.LoadWhenDrawn(*picture);
        EXPECT_TRUE(later.IsLoaded()) << picture->title;
        EXPECT_FALSE(later.IsDecoded()) << picture->title;
        EXPECT_EQ(later.GetFrameCount(), now.GetFrameCount()) << picture->title;
        EXPECT_EQ(later.GetColumns(), now.GetColumns()) << picture->title;
        EXPECT_EQ(later.GetRows(), now.GetRows()) << picture->title;
        EXPECT_EQ(later.GetFrameWidth(), now.GetFrameWidth()) << picture->title;
        EXPECT_EQ(later.GetFrameHeight(), now.GetFrameHeight()) << picture->title;
        EXPECT_EQ(later.FrameOrigin(later.GetFrameCount()), now.FrameOrigin(now.GetFrameCount())) << picture->title;

        // Drawing is what makes the second image decode, so the check for that comes after it.
        const Bitmap expected = DrawnBy(now);
        const Bitmap drawn = DrawnBy(later);
        EXPECT_TRUE(later.IsDecoded()) << picture->title;
        // Differences are counted so that a mismatch gives one failure per picture, not one per
        // pixel.
        int differing = 0;
        for (int y = 0; y < drawn.Height(); ++y) {
            for (int x = 0; x < drawn.Width(); ++x)
                differing += drawn.Pixel(x, y) != expected.Pixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << picture->title;
        EXPECT_EQ(later.KeyColour(), now.KeyColour()) << picture->title;
    }
}
