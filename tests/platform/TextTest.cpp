/*
 * Draws short texts into small in-memory bitmaps and judges them by the box of pixels that changed
 * colour, so no reference image is needed. DrawnBox makes a fresh bitmap for each call and InkBox
 * scans it; the width tests only measure. The registered fonts are shared state: the first test
 * removes them and has to put them back before a later test draws.
 */
#include "platform/DrawContext.h"
#include "platform/Fonts.h"

#include <gtest/gtest.h>

namespace {

constexpr Colour kPaper = Rgb(10, 20, 30);
constexpr Colour kInk = Rgb(250, 240, 230);

// Bounding box of every pixel that is no longer the paper colour.
Rect InkBox(const Bitmap& b)
{
    // Starts inverted so that the first inked pixel sets all four edges. Without ink it stays
    // inverted, which the tests see as IsEmpty().
    Rect box{b.Width(), b.Height(), -1, -1};
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.Pixel(x, y) == kPaper)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            // Right and bottom are exclusive: a lone pixel at (3, 4) gives the box 3, 4, 4, 5.
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box;
}

Rect DrawnBox(std::string_view text, const Rect& r, unsigned format, const FontRequest& font, int charExtra = 0)
{
    Bitmap b(120, 40, kPaper);
    DrawContext dc(b);
    dc.DrawText(text, r, format, font, kInk, charExtra);
    return InkBox(b);
}

const FontRequest kDigits{"Digit911", 11};
const FontRequest kText{"Verdana13A", 13};

TEST(Fonts, RegisterEveryFaceAndUnregisterOnce)
{
    ASSERT_TRUE(fonts::ProgramFontsLoaded()); // the test main registers them
    EXPECT_TRUE(fonts::RemoveProgramFonts());
    EXPECT_FALSE(fonts::ProgramFontsLoaded());
    EXPECT_FALSE(fonts::RemoveProgramFonts());
    EXPECT_EQ(fonts::AddProgramFonts(), 6);
    EXPECT_EQ(fonts::AddProgramFonts(), 6); // no doubled registration
    EXPECT_TRUE(fonts::ProgramFontsLoaded());
}

// The expected width is characters times (9 + charExtra): "88" with 2 extra gives 2 * 11 = 22, so
// the last character gets its extra as well.
struct WidthCase {
    std::string text;
    int charExtra;
    int width;
};

class DigitCells : public testing::TestWithParam<WidthCase> {};

TEST_P(DigitCells, AreNinePixelsWideWhateverTheCharacter)
{
    const WidthCase& c = GetParam();
    Bitmap b(1, 1);
    const DrawContext dc(b);
    EXPECT_EQ(dc.TextWidth(c.text, kDigits, c.charExtra), c.width);
}

INSTANTIATE_TEST_SUITE_P(Texts, DigitCells,
                         testing::Values(WidthCase{"8", 0, 9}, WidthCase{"888", 0, 27}, WidthCase{"  7", 0, 27},
                                         WidthCase{"-5", 0, 18}, WidthCase{"88", 2, 22}));

TEST(DigitCells, AnEightFillsOneNineByElevenCellVerticallyCentred)
{
    // The rectangle is 13 high and the cell 11, so one spare row goes above: top 5 + 1 = 6, bottom
    // 6 + 11 = 17.
    const Rect box = DrawnBox("8", Rect::FromSize(20, 5, 9, 13), kTextRight | kTextVCentre | kTextSingleLine, kDigits);
    EXPECT_GE(box.left, 20);
    EXPECT_LE(box.right, 29);
    EXPECT_GE(box.Width(), 6);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.bottom, 17);
}

TEST(DigitCells, RightAlignedPaddingPutsTheDigitInTheLastCell)
{
    // Three cells of 9 pixels: "  7" fills the field exactly, and the digit's cell starts at 37 -
    // 9 = 28.
    const Rect field = Rect::FromSize(10, 5, 27, 11);
    const Rect padded = DrawnBox("  7", field, 0x26, kDigits);
    const Rect alone = DrawnBox("7", field, 0x26, kDigits);
    EXPECT_EQ(padded, alone);
    EXPECT_GE(padded.left, field.right - 9);
}

TEST(Text, InkStaysInsideTheRectangle)
{
    const Rect r = Rect::FromSize(30, 10, 25, 8);
    for (const unsigned format : {0x24u, 0x25u, 0x26u, 0x00u}) {
        const Rect box = DrawnBox("WWWWWWWWWW gjpq", r, format, kText);
        // An inverted, empty box would pass all four edge checks below, so ink has to be proved
        // first.
        ASSERT_FALSE(box.IsEmpty()) << format;
        EXPECT_GE(box.left, r.left) << format;
        EXPECT_GE(box.top, r.top) << format;
        EXPECT_LE(box.right, r.right) << format;
        EXPECT_LE(box.bottom, r.bottom) << format;
    }
}

TEST(Text, AlignsLeftCentreAndRight)
{
    const Rect r = Rect::FromSize(10, 10, 100, 13);
    Bitmap probe(1, 1);
    const int width = DrawContext(probe).TextWidth("MID", kText);
    const Rect left = DrawnBox("MID", r, 0x24, kText);
    const Rect centre = DrawnBox("MID", r, 0x25, kText);
    const Rect right = DrawnBox("MID", r, 0x26, kText);
    EXPECT_NEAR(left.left, r.left, 2);
    EXPECT_NEAR(right.right, r.right, 2);
    EXPECT_NEAR(centre.left - r.left, r.right - centre.right, 2);
    // Comparing two inked edges cancels the blank columns that the first glyph may have at its
    // left. The spare width is halved in whole pixels.
    EXPECT_EQ(centre.left - left.left, (r.Width() - width) / 2);
    EXPECT_EQ(right.left - left.left, r.Width() - width);
}

TEST(Text, CharExtraWidensEveryCharacter)
{
    Bitmap b(1, 1);
    const DrawContext dc(b);
    EXPECT_EQ(dc.TextWidth("ABCD", kText, 3), dc.TextWidth("ABCD", kText) + 12);
    EXPECT_EQ(dc.TextWidth("", kText, 3), 0);
    const Rect r = Rect::FromSize(0, 0, 120, 13);
    // The extra after the last character leaves no ink, so only three gaps of 3 pixels show; the
    // check asks for more than 6 of those 9.
    EXPECT_GT(DrawnBox("ABCD", r, 0x24, kText, 3).Width(), DrawnBox("ABCD", r, 0x24, kText).Width() + 6);
}

TEST(Text, BackgroundIsTransparentAndNoColourDrawsNothing)
{
    Bitmap b(60, 20, kPaper);
    DrawContext dc(b);
    dc.DrawText("I", Rect{0, 0, 60, 20}, 0x25, kText, kInk);
    // The rectangle covers the whole bitmap, so a filled text background would have coloured these
    // corners.
    EXPECT_EQ(b.Pixel(0, 0), kPaper);
    EXPECT_EQ(b.Pixel(59, 19), kPaper);
    Bitmap blank(60, 20, kPaper);
    DrawContext(blank).DrawText("TEXT", Rect{0, 0, 60, 20}, 0x25, kText, kNoColour);
    EXPECT_TRUE(InkBox(blank).IsEmpty());
}

TEST(Text, EveryFaceDrawsAndUnknownFacesFallBack)
{
    for (const char* face : {"Sans", "Verdana13", "Verdana13A", "Verdana12", "Digit911", "Hand14", "NoSuchFace"}) {
        const Rect box = DrawnBox("12", Rect{0, 0, 120, 40}, 0x25, FontRequest{face, 100});
        EXPECT_FALSE(box.IsEmpty()) << face;
        EXPECT_LE(box.Height(), 16) << face;
    }
}

} // namespace
