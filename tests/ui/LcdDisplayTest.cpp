/*
 * Checks the text a CLcdDisplay makes from its value, the limits on its field width, what it
 * paints when disabled, and how it tracks a held press. The painting tests draw onto a small
 * bitmap of a known colour and compare whole pictures, so they need no knowledge of the digit
 * shapes.
 */
#include "ui/LcdDisplay.h"

#include "RecordingOwner.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

LcdDisplayStyle Style(int digits, bool spacePad, Colour unlit = Rgb(80, 0, 0))
{
    LcdDisplayStyle s;
    s.digits = digits;
    s.spacePad = spacePad;
    s.background = Rgb(0, 0, 0);
    s.digitColour = Rgb(255, 0, 0);
    s.unlitColour = unlit;
    return s;
}

TEST(LcdDisplay, TextsArePaddedTruncatedNumbers)
{
    struct Case {
        int digits;
        bool spacePad;
        float value;
        const char* text;
    };
    // The value is cut towards zero, so -0.9 becomes a plain 0 without a sign. The width is a
    // minimum that includes the sign: -5 in three places is -05, while 123 in two places is shown
    // in full.
    const std::vector<Case> cases{
        {3, false, 7.9f, "007"}, {3, true, 7.9f, "  7"},  {3, true, -5.0f, " -5"},  {3, false, -5.0f, "-05"},
        {2, true, 16.0f, "16"},  {3, true, -0.9f, "  0"}, {2, true, 123.0f, "123"}, {9, false, 42.0f, "000000042"},
    };
    for (const Case& c : cases) {
        CLcdDisplay lcd;
        lcd.Create(nullptr, Rect::FromSize(0, 0, 30, 13), 0, Style(c.digits, c.spacePad), 1);
        // Wider limits than the default, or -5 would be clamped to 0 and 123 to 100 before any
        // text is made.
        lcd.SetMinimum(-1000.0f);
        lcd.SetMaximum(1000.0f);
        lcd.SetValue(c.value);
        EXPECT_EQ(lcd.DigitText(), c.text) << c.value;
        // The pattern follows the style's width and not the text: 123 in a two-digit field still
        // has the pattern 88.
        EXPECT_EQ(lcd.PatternText(), std::string(static_cast<std::size_t>(c.digits), '8'));
    }
}

TEST(LcdDisplay, FieldWidthStaysWithinNineDigits)
{
    for (const int digits : {0, -3, 12}) {
        CLcdDisplay lcd;
        lcd.Create(nullptr, Rect{}, 0, Style(digits, true), 1);
        EXPECT_GE(lcd.GetStyle().digits, 1);
        EXPECT_LE(lcd.GetStyle().digits, 9);
    }
}

Bitmap Drawn(CLcdDisplay& lcd)
{
    // The ground colour (9, 9, 9) is used by no style here, so a pixel that still has it was not
    // painted.
    Bitmap b(40, 20, Rgb(9, 9, 9));
    DrawContext dc(b);
    lcd.Draw(dc, Rect::FromSize(0, 0, 1, 1)); // the whole field is drawn whatever the clip
    return b;
}

// Both bitmaps must have the same size, because the loops take their bounds from the first one.
bool SamePixels(const Bitmap& a, const Bitmap& b)
{
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y))
                return false;
        }
    }
    return true;
}

TEST(LcdDisplay, DisabledShowsOnlyThePattern)
{
    const Rect r = Rect::FromSize(2, 2, 30, 13);
    CLcdDisplay lcd, patternOnly;
    lcd.Create(nullptr, r, 0, Style(3, false), 1);
    LcdDisplayStyle noDigits = Style(3, false);
    // Without a digit colour this display paints just background and pattern, which makes it the
    // reference for the disabled one.
    noDigits.digitColour = kNoColour;
    patternOnly.Create(nullptr, r, 0, noDigits, 2);
    lcd.SetValue(7.0f);

    const Bitmap enabled = Drawn(lcd);
    lcd.Disable();
    const Bitmap disabled = Drawn(lcd);
    EXPECT_TRUE(SamePixels(disabled, Drawn(patternOnly)));
    // Guards the comparison above: it would prove nothing if the digits left no trace while
    // enabled.
    EXPECT_FALSE(SamePixels(disabled, enabled));
    EXPECT_NE(disabled.Pixel(r.right - 4, r.top + 6), Rgb(9, 9, 9)); // background filled
    EXPECT_EQ(disabled.Pixel(r.right, r.top), Rgb(9, 9, 9));         // and nothing outside

    // Without an unlit colour or background a disabled display draws nothing.
    CLcdDisplay bare;
    LcdDisplayStyle s = Style(3, true, kNoColour);
    s.background = kNoColour;
    bare.Create(nullptr, r, 0, s, 3);
    bare.Disable();
    EXPECT_TRUE(SamePixels(Drawn(bare), Bitmap(40, 20, Rgb(9, 9, 9))));
}

TEST(LcdDisplay, HoldsThePressWhateverTheEnabledFlag)
{
    CLcdDisplay lcd;
    lcd.Create(nullptr, Rect{}, 0, Style(2, true), 1);
    lcd.Disable();
    // The press goes directly to the display without a panel in between, so the empty rectangle
    // does not matter.
    lcd.OnLButtonDown(1, 0, 0);
    EXPECT_TRUE(lcd.IsHeld());
    lcd.OnLButtonUp(0, 0, 0);
    EXPECT_FALSE(lcd.IsHeld());
}

} // namespace
