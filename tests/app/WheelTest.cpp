// The wheel and the arrow keys on the edit page's controls, on a whole main
// window on the fake platform: what the controls show, what goes on the
// line, the status lines and the undo steps.
#include "ConsoleHarness.h"
#include "comm/Messages.h"
#include "model/Parameters.h"
#include "model/ValueTables.h"
#include "ui/Fader.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using E = CEditPanel;
using Bytes = ConsoleHarness::Bytes;
using Frames = std::vector<Bytes>;

// Expected frames carry this address while link is off; the link test at the end expects {0x7F, 1}
// in its place.
constexpr messages::Address kToFirst{0, 0};
// Bands count from 0 here, so 2 is the band that the status line calls EQ3 and the undo text calls
// Band 3.
constexpr int kBand3 = 2;
constexpr int kGain3 = E::kIdFirstBandGain + kBand3;
constexpr int kFreq3 = E::kIdFirstBandFreq + kBand3;
constexpr int kQ3 = E::kIdFirstBandQ + kBand3;

// Builds the expected frame with the program's own message builder, so these tests check which
// parameter and value go out, not the byte layout. The value is cast to an unsigned 16-bit number,
// so a caller turns a negative shown value into its stored form first, as the threshold row does
// by negating it.
Bytes Setting(int parameter, int value)
{
    return messages::SettingsValueSet(kToFirst, static_cast<std::uint8_t>(parameter),
                                      static_cast<std::uint16_t>(value));
}

struct Wheel : ConsoleHarness {
    // The window point at the middle of an edit page control.
    Point At(int id)
    {
        const Rect r = Control(id).GetRect();
        // The control's rectangle is relative to the edit page, so the page's own left and top are
        // added to get a window point.
        return {Edit().GetLeft() + (r.left + r.right) / 2, Edit().GetTop() + (r.top + r.bottom) / 2};
    }
    // A full notch is 120, positive for up; smaller amounts are parts of a notch.
    void Turn(int id, int up)
    {
        const Point p = At(id);
        host.Wheel(p.x, p.y, up);
    }
    // Keys go to the control under the pointer, so the pointer has to be moved there first. No
    // button is held in that move, so it drags nothing.
    void Key(int id, unsigned key)
    {
        const Point p = At(id);
        console->OnMouseMove(0, p.x, p.y);
        console->OnKeyDown(key, 1, 0);
    }
    // A failed ASSERT_TRUE leaves only this helper: the disabled command is not sent, but the
    // calling test runs on.
    void Command(int command)
    {
        ASSERT_TRUE(console->IsCommandEnabled(command)) << command;
        console->OnCommand(command);
    }
    std::string Line1() { return System().StatusLine1().GetText(); }
    std::string Line2() { return System().StatusLine2().GetText(); }
};

} // namespace

TEST_F(Wheel, ANotchMovesEachControlOneOfItsStepsAsADragWould)
{
    struct Row {
        const char* name;
        int id;
        int unit; // delay unit shown, for the delay rows
        float start;
        // Turns the value the control shows into the frame expected on the line, since some
        // parameters are stored differently from how they are shown.
        std::function<Bytes(float)> frame;
    };
    const auto delay = [](int unit) {
        // The unit is captured by value because the inner function is kept in a row and called
        // long after the outer one has returned.
        return [unit](float v) { return Setting(kParamDelay, DelayStoredFromShown(static_cast<int>(v), unit)); };
    };
    // Each start leaves room for a step either way. Level and threshold are stored differently
    // from what is shown: one notch up from level 20 goes out as 54 - 21 = 33, and one up from
    // threshold -6 goes out as 5.
    const std::vector<Row> rows{
        {"band 3 gain", kGain3, 0, 12.0f,
         [](float v) { return Setting(BandParameter(kParamBandGain, kBand3), static_cast<int>(v)); }},
        {"band 3 Q", kQ3, 0, 30.0f,
         [](float v) { return Setting(BandParameter(kParamBandQ, kBand3), static_cast<int>(v)); }},
        {"band 3 frequency", kFreq3, 0, 60.0f,
         [](float v) { return Setting(BandParameter(kParamBandFreq, kBand3), static_cast<int>(v)); }},
        {"delay in ms", E::kIdDelay, 0, 100.0f, delay(0)},
        {"delay in metres", E::kIdDelay, 1, 100.0f, delay(1)},
        {"delay in feet", E::kIdDelay, 2, 100.0f, delay(2)},
        {"level", E::kIdLevel, 0, 20.0f, [](float v) { return Setting(kParamLevel, 54 - static_cast<int>(v)); }},
        {"threshold", E::kIdThreshold, 0, -6.0f,
         [](float v) { return Setting(kParamCompThreshold, -static_cast<int>(v)); }},
    };
    struct Case {
        const char* what;
        std::vector<int> turns;
        int steps; // from the start, or 0 at a limit
        bool atTop, atBottom;
    };
    const std::vector<Case> cases{
        {"one notch up", {120}, 1, false, false},
        {"one notch down", {-120}, -1, false, false},
        {"thirds of a notch", {40, 40, 40}, 1, false, false},
        {"a notch up at the top", {120}, 0, true, false},
        {"a notch down at the bottom", {-120}, 0, false, true},
    };
    for (const Row& row : rows) {
        for (const Case& c : cases) {
            const std::string what = std::string(row.name) + ", " + c.what;
            CControl& control = Control(row.id);
            // The unit is set before the limits are read and the start is placed, so that both
            // belong to this row's unit.
            if (row.id == E::kIdDelay)
                Control(E::kIdDelayUnit).SetValue(static_cast<float>(row.unit));
            const float start = c.atTop ? control.GetMaximum() : c.atBottom ? control.GetMinimum() : row.start;
            control.SetValue(start);
            // Several cases end on the same value of the same parameter: one notch up and three
            // thirds both take the gain to 13. With the earlier settings forgotten, each case can
            // expect a frame of its own.
            console->Line().ForgetSentSettings();
            // The result is dropped on purpose: the call empties the collected frames, so the next
            // Sent() holds only what the turns caused.
            Sent();
            for (const int turn : c.turns)
                Turn(row.id, turn);
            const float expected = start + static_cast<float>(c.steps);
            EXPECT_EQ(control.GetValue(), expected) << what;
            // Three thirds of a notch give one frame, not three, and a turn against a limit gives
            // none.
            EXPECT_EQ(Sent(), c.steps != 0 ? Frames{row.frame(expected)} : Frames{}) << what;
            if (c.steps == 0)
                continue;
            // The status lines say what they say for the value however it
            // came: the same as when the program sets it.
            const std::string line1 = Line1();
            const std::string line2 = Line2();
            // Going back to the start makes the next SetValue a real change, not a repeat of the
            // value the control already holds.
            control.SetValue(start);
            control.SetValue(expected);
            EXPECT_EQ(Line1(), line1) << what;
            EXPECT_EQ(Line2(), line2) << what;
        }
    }
}

// Checks fixed texts, where the test above only compares the wheel with a value set by the
// program. Gain 18 is 0 dB, so one notch makes it 19, shown as 1 dB.
TEST_F(Wheel, BandThreesGainOneNotchUpSaysSoOnTheStatusLines)
{
    Control(kGain3).SetValue(18.0f); // 0 dB
    Turn(kGain3, 120);
    EXPECT_EQ(Line1(), "MASTER EQ3 Gain:");
    EXPECT_EQ(Line2(), "1 dB");
}

TEST_F(Wheel, ABurstOfNotchesIsUndoneInOneStepAndAPauseMakesTwo)
{
    const float before = Value(kGain3);
    for (int i = 0; i < 5; ++i) {
        Turn(kGain3, 120);
        timers.Advance(100);
    }
    EXPECT_EQ(Value(kGain3), before + 5);
    // The run ends half a second after its last notch, as one step.
    timers.Advance(399);
    // The loop already moved the clock 100 ms past the last notch, so 100 + 399 = 499 ms leaves
    // the run open with nothing in the history; the next millisecond closes it.
    EXPECT_EQ(console->History().Size(), 0u);
    timers.Advance(1);
    // Clears the frames of the five notches, so that the check after the undo sees the undo's
    // frame alone.
    Sent();
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Band 3 Gain");
    EXPECT_EQ(console->History().Size(), 1u);

    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), before);
    EXPECT_EQ(Sent(), Frames{Setting(BandParameter(kParamBandGain, kBand3), static_cast<int>(before))});
    EXPECT_FALSE(console->IsCommandEnabled(kCmdEditUndo));

    // Notches 400 ms apart are one run; 600 ms apart, two.
    Turn(kGain3, 120);
    timers.Advance(400);
    Turn(kGain3, 120);
    timers.Advance(600);
    Turn(kGain3, 120);
    timers.Advance(600);
    // The notches fall at 0, 400 and 1000 ms, so the first two are one run and the third is
    // another. The first undo therefore takes back one step and the second takes back two.
    EXPECT_EQ(Value(kGain3), before + 3);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), before + 2);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), before);
}

TEST_F(Wheel, UndoRightAfterABurstTakesTheWholeBurst)
{
    const float top = Control(E::kIdLevel).GetMaximum();
    ASSERT_EQ(Value(E::kIdLevel), top);
    Turn(E::kIdLevel, -120);
    // A wait of exactly the pause length is enough to close the first run, so the next two notches
    // start a new one.
    timers.Advance(CStepGesture::kPauseMs);
    Turn(E::kIdLevel, -120);
    Turn(E::kIdLevel, -120);
    ASSERT_EQ(Value(E::kIdLevel), top - 3);
    // Undo does not wait for the pause.
    Command(kCmdEditUndo);
    // The second burst is still open, yet both its notches go at once, from 3 below the top to 1
    // below. The first notch was closed by the pause and is left for the next undo.
    EXPECT_EQ(Value(E::kIdLevel), top - 1);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(E::kIdLevel), top);
}

TEST_F(Wheel, ANotchAndThenAPressOrAKeyAreStepsOfTheirOwn)
{
    const float gain = Value(kGain3);
    const float q = Value(kQ3);
    Turn(kGain3, 120);
    // The clock does not move in this test, so it is the press on another control that separates
    // the two gain notches; by time alone they would be one run.
    PressFader(E::kIdLevel, -3);
    Turn(kGain3, 120);
    Key(kQ3, kKeyUp);
    ASSERT_EQ(Value(kQ3), q + 1);
    EXPECT_EQ(console->History().Size(), 4u);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kQ3), q);
    // Only the key's edit is undone so far, so both gain notches still stand.
    EXPECT_EQ(Value(kGain3), gain + 2);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), gain + 1);
}

TEST_F(Wheel, KeysStepTheControlUnderThePointerEachAsOneEdit)
{
    struct Case {
        unsigned key;
        int steps;
    };
    Control(kFreq3).SetValue(60.0f);
    Sent();
    const auto frame = [](float v) { return Setting(BandParameter(kParamBandFreq, kBand3), static_cast<int>(v)); };
    float expected = 60.0f;
    for (const Case c : std::vector<Case>{
             {kKeyUp, 1}, {kKeyRight, 1}, {kKeyDown, -1}, {kKeyLeft, -1}, {kKeyPageUp, 10}, {kKeyPageDown, -10}}) {
        // The value runs 61, 62, 61, 60, 70, 60. It comes to 61 and 60 twice, and each visit is
        // expected to send its frame.
        console->Line().ForgetSentSettings();
        Key(kFreq3, c.key);
        expected += static_cast<float>(c.steps);
        EXPECT_EQ(Value(kFreq3), expected) << c.key;
        // Ten steps go on the line as their last value.
        EXPECT_EQ(Sent(), Frames{frame(expected)}) << c.key;
    }
    // Key presses do not merge as wheel notches do: six presses with no time between them are six
    // edits. The last took 70 to 60, so undoing it gives 70.
    EXPECT_EQ(console->History().Size(), 6u);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kFreq3), 70.0f);

    // With the pointer off the window no control moves.
    console->OnMouseLeave();
    console->OnKeyDown(kKeyUp, 1, 0);
    EXPECT_EQ(Value(kFreq3), 70.0f);
}

// While the name is being typed, an arrow key leaves the control under the pointer alone. Return
// ends the typing, and the same key then moves the control one step.
TEST_F(Wheel, TheNameFieldBeingTypedIntoKeepsItsKeys)
{
    const float q = Value(kQ3);
    ClickEdit(E::kIdName);
    ASSERT_TRUE(Edit().NameEntry().IsEditing());
    Key(kQ3, kKeyUp);
    EXPECT_EQ(Value(kQ3), q);
    console->OnChar(kKeyReturn, 1, 0);
    ASSERT_FALSE(Edit().NameEntry().IsEditing());
    Key(kQ3, kKeyUp);
    EXPECT_EQ(Value(kQ3), q + 1);
}

TEST_F(Wheel, ADisabledControlAndAScanIgnoreTheWheelAndTheKeys)
{
    Sent();
    const float gain = Value(kGain3);
    Control(kGain3).Disable();
    Turn(kGain3, 120);
    Key(kGain3, kKeyUp);
    EXPECT_EQ(Value(kGain3), gain);
    EXPECT_EQ(Sent(), Frames{});
    // Enabled again so that it is the scan, not the disabled state, that holds the gain still in
    // the last part.
    Control(kGain3).Enable();

    // Wheel over nothing (the black around the pages, a lamp) moves nothing.
    host.Wheel(2, 2, 120);
    Turn(E::kIdFirstBandOn + kBand3, 120);
    EXPECT_EQ(Value(E::kIdFirstBandOn + kBand3), 1.0f);
    EXPECT_EQ(Sent(), Frames{});

    ClickSystem(kIdScan);
    ASSERT_TRUE(console->IsScanning());
    const float q = Value(kQ3);
    Turn(kGain3, 120);
    Key(kQ3, kKeyPageUp);
    EXPECT_EQ(Value(kGain3), gain);
    EXPECT_EQ(Value(kQ3), q);
}

TEST_F(Wheel, ShiftTakenMidDragSlowsItToAFifthAndTheDragStaysOneStep)
{
    const float before = Value(kGain3);
    const auto& fader = static_cast<const CFader&>(Control(kGain3)); // a quarter of a gain step a pixel
    const Rect r = fader.GetRect();
    const int x = Edit().GetLeft() + (r.left + r.right) / 2;
    const int y = Edit().GetTop() + r.top + fader.GetThumbPos() + 11;
    console->OnLButtonDown(kMouseLeft, x, y);
    console->OnMouseMove(kMouseLeft, x, y - 8);
    // 8 pixels at a quarter of a step each are 2 steps.
    EXPECT_EQ(Value(kGain3), before + 2);
    console->OnKeyDown(kKeyShift, 1, 0);
    console->OnMouseMove(kMouseLeft | kMouseShift, x, y - 28);
    // Only the 20 pixels moved since Shift went down count at the slow rate: 20 / 4 / 5 = 1 step,
    // added to the 2 already made.
    EXPECT_EQ(Value(kGain3), before + 3);
    // Shift let go: on at the normal rate from there.
    console->OnMouseMove(kMouseLeft, x, y - 32);
    // 4 more pixels at the normal rate are 1 step, with no jump to make up for the slowed stretch.
    EXPECT_EQ(Value(kGain3), before + 4);
    console->OnLButtonUp(0, x, y - 32);
    EXPECT_EQ(console->History().Size(), 1u);
    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), before);
}

TEST_F(Wheel, WithLinkOnANotchReachesTheWholeGroup)
{
    AddMembers({1, 1, 2});
    ClickSystem(kIdLink);
    ASSERT_EQ(System().LinkButton().GetValue(), 1.0f);
    Control(kGain3).SetValue(20.0f);
    Sent();
    Turn(kGain3, 120);
    // One frame to the group's address stands for the whole group. Record 1 takes the new value as
    // well, while record 2 keeps its own.
    EXPECT_EQ(Sent(), Frames{messages::SettingsValueSet({0x7F, 1}, BandParameter(kParamBandGain, kBand3), 21)});
    EXPECT_EQ(Record(1).settings.band[kBand3].gain, 21);
    EXPECT_NE(Record(2).settings.band[kBand3].gain, 21);
}
