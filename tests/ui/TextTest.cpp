/*
 * Checks the editable text field and the text label, with a RecordingOwner taking notices, focus,
 * repaints and timers. A click on an enabled CTextEdit begins editing, which takes the focus and
 * starts the cursor's blink timer; characters count only from then on. Enter ends editing with a
 * value notice, while losing the focus ends it silently, and both keep the text. The label tests
 * cover clicks, which setters repaint, and drawing without a background.
 */
#include "RecordingOwner.h"
#include "platform/WindowHost.h"
#include "ui/TextEdit.h"
#include "ui/TextLabel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TextEditFixture : ::testing::Test {
    void SetUp() override
    {
        CreatePanel(panel, owner, Rect::FromSize(0, 0, 300, 100));
        TextEditStyle s;
        s.faceName = "Verdana13A";
        s.pointSize = 13;
        // The typing and SetText tests rely on this limit of 16 characters.
        s.maxLength = 16;
        s.format = kTextRight | kTextVCentre | kTextSingleLine;
        s.textColour = Rgb(0, 0, 0);
        s.editTextColour = Rgb(255, 255, 255);
        edit.Create(&panel, Rect::FromSize(10, 10, 136, 16), 0, s, 4);
        panel.AddChild(&edit);
        owner.Clear();
    }
    void Click()
    {
        // Press and release both fall inside the field, which covers 10,10 to 146,26, and the
        // panel turns the pair into a click.
        panel.OnLButtonDown(kMouseLeft, 20, 15);
        panel.OnLButtonUp(0, 20, 15);
    }
    // Feeds the field directly, whatever has the focus, so the field itself must ignore keys while
    // it is not being edited. The cast keeps characters above 127 from turning into huge values
    // where char is signed.
    void Type(const std::string& keys)
    {
        for (const char c : keys)
            edit.OnChar(static_cast<unsigned char>(c), 1, 0);
    }

    // Declared before the field, so the owner and its timers outlive it.
    RecordingOwner owner;
    CPanel panel;
    CTextEdit edit;
};

TEST_F(TextEditFixture, ClickStartsEditingWithFocusAndBlink)
{
    Type("ignored");
    EXPECT_EQ(edit.GetText(), "");
    Click();
    EXPECT_TRUE(edit.IsEditing());
    EXPECT_EQ(owner.focus, &edit);
    EXPECT_TRUE(edit.IsBlinking());
    EXPECT_EQ(owner.Notices(), std::vector<std::string>{"click 4"});
}

TEST_F(TextEditFixture, TypingRules)
{
    struct Case {
        std::string start;
        std::string keys;
        std::string text;
    };
    // The bar is refused, as ShownText uses it for the cursor. Tab and 0x7f are dropped, while "~"
    // and the space are kept. In a full field, one backspace makes room for x and y no longer
    // fits.
    const std::vector<Case> cases{
        {"", "Kabinet 1", "Kabinet 1"},
        {"", "a|b", "ab"},
        {"abc", "\b", "ab"},
        {"", "\b\b", ""},
        {"", "\t\x7f~ ", "~ "},
        {"0123456789ABCDEF", "G", "0123456789ABCDEF"},
        {"0123456789ABCDEF", "\bxy", "0123456789ABCDEx"},
    };
    for (const Case& c : cases) {
        // From the second case on the field is still being edited, since none of these keys ends
        // it; SetText replaces the previous result.
        edit.SetText(c.start);
        Click();
        Type(c.keys);
        EXPECT_EQ(edit.GetText(), c.text) << c.start << " + " << c.keys;
        EXPECT_TRUE(edit.IsEditing());
    }
}

TEST_F(TextEditFixture, EnterEndsEditingWithOneValueNotice)
{
    edit.SetText("same");
    Click();
    owner.Clear();
    Type("\r");
    EXPECT_FALSE(edit.IsEditing());
    EXPECT_FALSE(edit.IsBlinking());
    // The notice comes although the text was not changed.
    EXPECT_EQ(owner.Notices(), std::vector<std::string>{"value 4"});
    // Editing is over, so neither the letter nor the second Enter has an effect.
    Type("x\r");
    EXPECT_EQ(edit.GetText(), "same");
    EXPECT_EQ(owner.Count("value"), 1);
}

TEST_F(TextEditFixture, ShownTextCarriesTheCursorAndTheMask)
{
    edit.SetText("abc");
    // A space holds the cursor's place while it is not shown, so the shown text keeps its number
    // of characters.
    EXPECT_EQ(edit.ShownText(), "abc ");
    Click();
    EXPECT_EQ(edit.ShownText(), "abc|");
    edit.SetStyle(CTextEdit::kMasked);
    // The mask replaces the text one for one and leaves the cursor readable.
    EXPECT_EQ(edit.ShownText(), "***|");
    owner.timers.Advance(400);
    EXPECT_EQ(edit.ShownText(), "*** ");
    owner.timers.Advance(400);
    EXPECT_EQ(edit.ShownText(), "***|");
}

TEST_F(TextEditFixture, TypingRestartsTheBlinkWithTheCursorShown)
{
    Click();
    owner.timers.Advance(400);
    EXPECT_FALSE(edit.IsCursorOn());
    // 700 ms have passed and the next toggle was due at 800. The key restarts the full 400 ms, so
    // the cursor goes off at 1100.
    owner.timers.Advance(300);
    Type("\b"); // on an empty field too
    EXPECT_TRUE(edit.IsCursorOn());
    owner.timers.Advance(399);
    EXPECT_TRUE(edit.IsCursorOn());
    owner.timers.Advance(1);
    EXPECT_FALSE(edit.IsCursorOn());
}

TEST_F(TextEditFixture, EditColourOnlyWhileEditingWithStyleOne)
{
    EXPECT_EQ(edit.ShownColour(), Rgb(0, 0, 0));
    Click();
    // Editing alone does not change the colour; the style flag is needed too, and it takes effect
    // in the middle of an edit.
    EXPECT_EQ(edit.ShownColour(), Rgb(0, 0, 0));
    edit.SetStyle(CTextEdit::kUseEditColour);
    EXPECT_EQ(edit.ShownColour(), Rgb(255, 255, 255));
}

TEST_F(TextEditFixture, LosingTheFocusKeepsTheTextSilently)
{
    Click();
    Type("draft");
    owner.Clear();
    edit.KillFocus();
    EXPECT_FALSE(edit.IsEditing());
    EXPECT_FALSE(edit.IsBlinking());
    // The cursor was left in its shown state, ready for the next edit.
    EXPECT_TRUE(edit.IsCursorOn());
    EXPECT_EQ(edit.GetText(), "draft");
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(TextEditFixture, SetTextKeepsTheFirstMaxLengthCharacters)
{
    // Twenty letters go in and the last four are cut off.
    edit.SetText("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(edit.GetText(), "ABCDEFGHIJKLMNOP");
}

TEST_F(TextEditFixture, DisabledIgnoresClicksAndCharacters)
{
    edit.Disable();
    Click();
    Type("abc");
    EXPECT_FALSE(edit.IsEditing());
    EXPECT_EQ(edit.GetText(), "");
    // A disabled field does not even report the click.
    EXPECT_TRUE(owner.Notices().empty());
}

TEST_F(TextEditFixture, DestroyedWhileBlinkingStopsItsTimer)
{
    {
        CTextEdit other;
        other.Create(&panel, Rect::FromSize(0, 50, 50, 16), 0, TextEditStyle{}, 5);
        // Called directly, as this field is not among the panel's children. It starts the blink
        // timer, which has to be gone once the scope ends.
        other.OnClick();
        EXPECT_EQ(owner.timers.RunningCount(), 1);
    }
    EXPECT_EQ(owner.timers.RunningCount(), 0);
}

TEST(TextLabel, ClickNoticeWhileEnabledAndColourSettersOnlyStore)
{
    RecordingOwner owner;
    CPanel panel;
    CreatePanel(panel, owner, Rect::FromSize(0, 0, 100, 100));
    CTextLabel label;
    label.Create(&panel, Rect::FromSize(0, 0, 50, 14), 0, TextLabelStyle{}, 21);
    panel.AddChild(&label);
    owner.Clear();

    label.SetText("Kabinet");
    EXPECT_EQ(label.GetText(), "Kabinet");
    EXPECT_EQ(owner.repaints.size(), 1u);
    label.SetTextColour(Rgb(1, 2, 3));
    label.SetBackground(Rgb(4, 5, 6));
    // Still the one repaint from SetText: after a colour setter, the caller has to see to the
    // repaint.
    EXPECT_EQ(owner.repaints.size(), 1u);
    EXPECT_EQ(label.GetStyle().textColour, Rgb(1, 2, 3));

    panel.OnLButtonDown(kMouseLeft, 5, 5);
    panel.OnLButtonUp(0, 5, 5);
    label.Disable();
    panel.OnLButtonDown(kMouseLeft, 5, 5);
    panel.OnLButtonUp(0, 5, 5);
    // Two clicks were made and the second, after Disable, raised nothing.
    EXPECT_EQ(owner.Notices(), std::vector<std::string>{"click 21"});
}

TEST(TextLabel, WithoutBackgroundOnlyTheTextIsDrawn)
{
    CTextLabel label;
    TextLabelStyle s;
    s.faceName = "Verdana12";
    s.pointSize = 12;
    s.textColour = Rgb(255, 255, 255);
    // Created without a panel, since Draw is called on the label itself.
    label.Create(nullptr, Rect::FromSize(0, 0, 60, 16), 0, s, 1);
    label.SetText("ab");
    Bitmap b(60, 16, Rgb(0, 0, 90));
    DrawContext dc(b);
    label.Draw(dc, Rect::FromSize(0, 0, 60, 16));
    // Counts pixels instead of naming them, so the test does not depend on the exact shape of the
    // letters. A filled background would leave fewer than half of the 960 pixels untouched.
    int untouched = 0;
    int touched = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 60; ++x)
            (b.Pixel(x, y) == Rgb(0, 0, 90) ? untouched : touched)++;
    }
    EXPECT_GT(touched, 0);
    EXPECT_GT(untouched, 60 * 16 / 2);
}

} // namespace
