// Undo, redo and A/B compare on a whole main window on the fake platform.
#include "comm/Messages.h"
#include "model/Payloads.h"
#include "panels/StatusText.h"
#include "tests/app/ConsoleHarness.h"
#include "tools/linesim/LineSimulator.h"

#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;
using E = CEditPanel;

// The IDs count bands from 0, so an offset of 2 is the fader of the band the menus call Band 3.
constexpr int kGain3 = E::kIdFirstBandGain + 2;

// Adds complete gestures, menu commands and a reading of what a loudspeaker's settings are at this
// moment, from the panel or from the record.
struct History : ConsoleHarness {
    // A drag of a fader from its press to its release, in steps of `dy`.
    void Drag(int id, int fromDy, int toDy)
    {
        const Rect r = Control(id).GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        // Offsets from 0 up count from the fader's top and negative ones from its bottom: with top
        // 100 and bottom 300, 5 gives 105 and -3 gives 297.
        const auto y = [&](int dy) { return Edit().GetTop() + (dy >= 0 ? r.top + dy : r.bottom + dy); };
        console->OnLButtonDown(kMouseLeft, x, y(fromDy));
        // Moves one pixel at a time and stops short of toDy; the move after the loop lands there,
        // so even a drag of no length has a move.
        for (int dy = fromDy; dy != toDy; dy += toDy > fromDy ? 1 : -1)
            console->OnMouseMove(kMouseLeft, x, y(dy));
        console->OnMouseMove(kMouseLeft, x, y(toDy));
        console->OnLButtonUp(0, x, y(toDy));
    }
    void Command(int command)
    {
        // A failed assertion leaves this helper alone: the command is not sent then, but the
        // calling test goes on.
        ASSERT_TRUE(console->IsCommandEnabled(command)) << command;
        console->OnCommand(command);
    }
    // For the current slot the panel's values are laid over the record; for another slot the
    // record alone counts.
    LoudspeakerData Live(int i)
    {
        LoudspeakerData d = Record(i);
        if (i == System().GetCurrent())
            Edit().ReadShown(d);
        return d;
    }
};

TEST_F(History, AGainDragUndoneAndRedoneSendsTheOldAndTheNewValueOnce)
{
    const float before = Value(kGain3);
    // The drag makes 26 moves, yet it has to be a single step: after one undo the command is
    // disabled again.
    Drag(kGain3, 5, 30);
    const float after = Value(kGain3);
    ASSERT_NE(after, before);
    Sent();
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Band 3 Gain");

    Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), before);
    // With four parameters per band, the gain of band index 2 lies 8 after the first band's gain.
    const auto gain = [](float v) {
        return messages::SettingsValueSet({0, 0}, kParamBandGain + 8, static_cast<std::uint16_t>(v));
    };
    EXPECT_EQ(Sent(), std::vector<Bytes>{gain(before)});
    EXPECT_FALSE(console->IsCommandEnabled(kCmdEditUndo));
    EXPECT_EQ(console->CommandText(kCmdEditRedo), "Redo Band 3 Gain");

    // The record keeps whole steps of the fader.
    Command(kCmdEditRedo);
    // The fader can rest between two steps. If it stood at 30.6, the record and the frame would
    // hold 30, and redo brings back that 30.
    EXPECT_EQ(Value(kGain3), std::trunc(after));
    EXPECT_EQ(Sent(), std::vector<Bytes>{gain(after)});
}

// The edit goes out to the group, but its undo goes to the loudspeakers one by one, because they
// may have held different values before.
TEST_F(History, ALinkedEditIsUndoneOnEveryLoudspeakerItReachedEachAlone)
{
    AddMembers({1, 1, 1, 0});
    // The page shows what the records now say, as after a scan.
    console->LoadLoudspeaker(0);
    Click(System(), System().GetLoudspeaker(0));
    const std::vector<LoudspeakerData> before = {Live(0), Live(1), Live(2), Live(3)};
    ClickSystem(kIdLink);
    PressFader(E::kIdLevel, -3);
    // Makes sure that link carried the edit to another member; otherwise the undo would have
    // nothing to prove there.
    ASSERT_NE(Record(1).settings.level, before[1].settings.level);
    Sent();

    Command(kCmdEditUndo);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Live(i).settings, before[static_cast<std::size_t>(i)].settings) << i;
    std::vector<Bytes> expected;
    // Slots 0 to 2 form group 1. Slot 3 is in group 0 and must get no frame.
    for (std::uint8_t i = 0; i < 3; ++i)
        expected.push_back(messages::SettingsValueSet({i, 1}, kParamLevel, before[i].settings.level));
    EXPECT_EQ(Sent(), expected);
}

// The step remembers which loudspeaker it was made on. Undo therefore writes to slot 0's record
// and sends to its ID while slot 1 stays selected.
TEST_F(History, UndoReachesALoudspeakerThatIsNoLongerCurrent)
{
    AddMembers({0, 0});
    const LoudspeakerSettings first = Live(0).settings;
    ClickEdit(E::kIdCompOn);
    Click(System(), System().GetLoudspeaker(1));
    ASSERT_NE(Record(0).settings.compOn, first.compOn);
    Sent();

    Command(kCmdEditUndo);
    EXPECT_EQ(System().GetCurrent(), 1);
    EXPECT_EQ(Record(0).settings, first);
    EXPECT_EQ(Sent(), std::vector<Bytes>{messages::SettingsValueSet({0, 0}, kParamCompOn, first.compOn)});
}

TEST_F(History, ResetUndoneBringsEverySettingBack)
{
    for (const int id : {E::kIdCompOn, E::kIdCompMode, E::kIdDelayUnit, E::kIdLoudnessMode, E::kIdFirstBandType + 1})
        ClickEdit(id);
    PressFader(E::kIdLevel, -3);
    PressFader(kGain3, -3);
    const LoudspeakerSettings edited = Live(0).settings;
    ClickSystem(kIdReset);
    ASSERT_EQ(Live(0).settings, LoudspeakerSettings::Default());
    Sent();

    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Reset");
    Command(kCmdEditUndo);
    EXPECT_EQ(Live(0).settings, edited);
    // The old settings come back in one block, not as a frame for each setting that differs.
    EXPECT_EQ(Sent(), std::vector<Bytes>{messages::SettingsBlockSet({0, 0}, SettingsToPayload(edited))});
}

TEST_F(History, MuteAndSoloAreNoSteps)
{
    ClickEdit(E::kIdMute);
    // The window is fresh, so this click is the one thing that could have enabled Undo.
    EXPECT_FALSE(console->IsCommandEnabled(kCmdEditUndo));
}

TEST_F(History, AScanEmptiesTheHistory)
{
    ClickEdit(E::kIdCompOn);
    ASSERT_TRUE(console->History().CanUndo());
    SimOptions options;
    options.count = 2;
    CLineSimulator sim(options);
    // The simulator's replies enter the window through the fake line, and the window's bytes reach
    // the simulator through the responder below.
    sim.SetOutput([this](std::span<const std::uint8_t> frame) { line.Send(frame); });
    line.SetResponder([&sim](std::span<const std::uint8_t> bytes) { sim.Feed(bytes); });
    ClickSystem(kIdScan);
    timers.Advance(4800);
    ASSERT_EQ(System().GetCount(), 2);
    EXPECT_FALSE(console->History().CanUndo());
    EXPECT_FALSE(console->IsCommandEnabled(kCmdEditUndo));
    // The responder refers to the local simulator and the line belongs to the fixture, which lives
    // longer, so it is removed before the simulator goes.
    line.SetResponder({});
}

TEST_F(History, CompareSwapsTheSetsAndEditsStayInTheHeardOne)
{
    const LoudspeakerSettings a = Live(0).settings;
    // A is heard at the start, so the first compare switches to B.
    Command(kCmdCompareAB);
    EXPECT_TRUE(console->CompareSets().HearingB(0));
    EXPECT_EQ(Edit().CompareSetLabel().GetText(), "SET B");
    // B began as a copy of A.
    EXPECT_EQ(Live(0).settings, a);

    ClickEdit(E::kIdCompOn);
    const LoudspeakerSettings b = Live(0).settings;
    ASSERT_NE(b, a);
    Sent();

    Command(kCmdCompareAB);
    EXPECT_FALSE(console->CompareSets().HearingB(0));
    EXPECT_EQ(Edit().CompareSetLabel().GetText(), "SET A");
    EXPECT_EQ(Live(0).settings, a);
    EXPECT_EQ(Sent(), std::vector<Bytes>{messages::SettingsBlockSet({0, 0}, SettingsToPayload(a))});
    Command(kCmdCompareAB);
    EXPECT_EQ(Live(0).settings, b) << "the edit made while B was heard stays in B";
    EXPECT_EQ(Sent(), std::vector<Bytes>{messages::SettingsBlockSet({0, 0}, SettingsToPayload(b))});

    // Undoing that edit while A is heard puts B back as it was, silently.
    Command(kCmdCompareAB);
    Sent();
    Command(kCmdEditUndo);
    EXPECT_EQ(Live(0).settings, a);
    // Other is the set not heard, here B. Without its compressor edit it equals A again.
    EXPECT_EQ(console->CompareSets().Other(0), a);
    EXPECT_TRUE(Sent().empty());

    // Copying A onto the heard B plays it.
    Command(kCmdCompareAB);
    // With the same settings in both sets, the heard B now has to show A's.
    Command(kCmdCopyAToB);
    EXPECT_EQ(Live(0).settings, a);
}

TEST_F(History, CompareHoldsTheHiPassSwitchInEachSet)
{
    ASSERT_EQ(Value(E::kIdHighPassOn), 0.0f);
    Command(kCmdCompareAB);
    EXPECT_EQ(Value(E::kIdHighPassOn), 0.0f) << "B began as a copy of A";
    ClickEdit(E::kIdHighPassOn);
    ASSERT_EQ(Value(E::kIdHighPassOn), 1.0f);
    Sent();

    Command(kCmdCompareAB);
    EXPECT_EQ(Value(E::kIdHighPassOn), 0.0f) << "switching it in B left A alone";
    EXPECT_EQ(Record(0).info.highPassOn, 0);
    const std::vector<Bytes> toA = Sent();
    // The high-pass switch lies in the info, outside the settings, so a swap needs a second frame
    // for it, which comes last.
    ASSERT_EQ(toA.size(), 2u);
    EXPECT_EQ(toA[1], messages::InfoValueSet({0, 0}, kInfoHighPassOn, 0));

    Command(kCmdCompareAB);
    EXPECT_EQ(Value(E::kIdHighPassOn), 1.0f);
    const std::vector<Bytes> toB = Sent();
    ASSERT_EQ(toB.size(), 2u);
    EXPECT_EQ(toB[1], messages::InfoValueSet({0, 0}, kInfoHighPassOn, 1));

    // Copying B onto A takes the switch too.
    Command(kCmdCopyBToA);
    Command(kCmdCompareAB);
    EXPECT_EQ(Value(E::kIdHighPassOn), 1.0f);
}

} // namespace

namespace {

struct HistoryOnScreen : History {
    std::string Line1() { return System().StatusLine1().GetText(); }
    std::string Line2() { return System().StatusLine2().GetText(); }
    // The status lines the program shows for band 3's gain at `value`.
    StatusLines GainLines(float value)
    {
        // The result is dereferenced unchecked: StatusText must have a text for this control.
        return *StatusText(
            kGain3, [value](int) { return value; }, [](int) { return std::string(); });
    }
};

TEST_F(HistoryOnScreen, TheStatusLinesSayTheValueEachUndoAndRedoBringsBack)
{
    const float neutral = Value(kGain3);
    // Three steps of band 3's gain up to its top, each a press of its own.
    for (const int dy : {30, 15, 1})
        PressFader(kGain3, dy);
    // Three presses on the same fader are three steps; they are not merged into one.
    ASSERT_EQ(console->History().Size(), 3u);
    const float top = Value(kGain3);
    ASSERT_GT(top, neutral);
    for (int i = 0; i < 3; ++i)
        Command(kCmdEditUndo);
    EXPECT_EQ(Value(kGain3), neutral);
    EXPECT_EQ((StatusLines{Line1(), Line2()}), GainLines(neutral));
    for (int i = 0; i < 3; ++i)
        Command(kCmdEditRedo);
    EXPECT_EQ(Value(kGain3), std::trunc(top));
    EXPECT_EQ((StatusLines{Line1(), Line2()}), GainLines(std::trunc(top)));
}

TEST_F(HistoryOnScreen, UndoWhileBIsHeardOfAStepMadeInAPlaysAAgainWithTheStepTakenBack)
{
    // B gets a compressor of its own; then a step is made in A.
    Command(kCmdCompareAB);
    ClickEdit(E::kIdCompOn);
    Command(kCmdCompareAB);
    const float neutral = Value(kGain3);
    Drag(kGain3, 30, 10);
    ASSERT_NE(Value(kGain3), neutral);
    Command(kCmdCompareAB);
    ASSERT_TRUE(console->CompareSets().HearingB(0));
    ASSERT_EQ(Value(E::kIdCompOn), 1.0f);
    Sent();

    // The newest step belongs to A while B is heard, so undo has to switch the sets as well as
    // take the step back.
    Command(kCmdEditUndo);
    EXPECT_FALSE(console->CompareSets().HearingB(0)) << "A plays again";
    EXPECT_EQ(Edit().CompareSetLabel().GetText(), "SET A");
    EXPECT_EQ(Value(kGain3), neutral) << "A's step is taken back";
    EXPECT_EQ(Value(E::kIdCompOn), 0.0f);
    EXPECT_EQ(Record(0).settings.band[2].gain, neutral);
    // A is heard again, so Other now means B.
    EXPECT_EQ(console->CompareSets().Other(0).compOn, 1) << "B keeps its compressor";
    // From B as it played to A with the step undone: the compressor alone.
    EXPECT_EQ(Sent(), std::vector<Bytes>{messages::SettingsValueSet({0, 0}, kParamCompOn, 0)});
    EXPECT_EQ((StatusLines{Line1(), Line2()}), GainLines(neutral));
    // The step is taken: the menu offers the one before it (B's compressor).
    EXPECT_EQ(console->CommandText(kCmdEditUndo), "Undo Compressor");
}

} // namespace
