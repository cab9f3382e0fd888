/*
 * Drives the whole main window with mouse and keyboard input and compares three things after a
 * gesture: what the panels show, what the records hold and which frames went out. The fixture adds
 * the gestures and the readings of icons and lamps, and the tests combine them. Reading the sent
 * frames also takes them away, so a reading covers what went out since the one before it, and a
 * reading whose result is dropped clears the ground for the next check.
 */
#include "ConsoleHarness.h"
#include "comm/Messages.h"
#include "model/Payloads.h"
#include "model/ValueTables.h"
#include "model/dsp/Crossover.h"

#include <string>

namespace {

using E = CEditPanel;
using Bytes = ConsoleHarness::Bytes;
using Frames = std::vector<Bytes>;

// An address is a device ID and a group number. With link on, edits go to device 0x7F and the
// group's number instead.
constexpr messages::Address kToFirst{0, 0};

struct Handlers : ConsoleHarness {
    float IconValue(int i) { return System().GetLoudspeaker(i).GetValue(); }
    // With link on, 1 marks the current member, 2 the others of its group and 0 the rest: groups
    // 0, 0, 3 with the first one current give 1, 2, 0. With link off the 2s fall back to 0.
    std::vector<float> IconValues(int count)
    {
        std::vector<float> values;
        for (int i = 0; i < count; ++i)
            values.push_back(IconValue(i));
        return values;
    }
    void PressIcon(int i) { Click(System(), System().GetLoudspeaker(i)); }
    // The lamp is dereferenced unchecked, so the ID must be one for which the edit panel has a
    // lamp.
    bool Lit(int lampId) { return Edit().Lamp(lampId)->GetValue() != 0.0f; }
    // Presses in the middle of the control, moves by dy pixels and releases; a negative dy drags
    // upwards.
    void DragKnob(int id, int dy)
    {
        const Rect r = Control(id).GetRect();
        // Control rectangles are relative to their panel, while the console's mouse handlers take
        // window coordinates, hence the added panel origin.
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const int y = Edit().GetTop() + (r.top + r.bottom) / 2;
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnMouseMove(kMouseLeft, x, y + dy);
        console->OnLButtonUp(0, x, y + dy);
    }
    // Presses the left or right half of a spin button.
    void Spin(int id, bool up)
    {
        const Rect r = Control(id).GetRect();
        // The coordinates stay relative to the panel here, because ClickAt is given the panel as
        // well.
        ClickAt(Edit(), up ? r.right - 5 : r.left + 5, (r.top + r.bottom) / 2);
    }
};

TEST_F(Handlers, StartUpMakesLoudspeakerZeroTheOneCurrentMemberWithDefaults)
{
    EXPECT_EQ(System().GetCount(), 1);
    EXPECT_EQ(System().GetCurrent(), 0);
    EXPECT_EQ(console->FoundCount(), 1);
    EXPECT_EQ(IconValue(0), 1.0f);
    LoudspeakerData shown;
    Edit().ReadShown(shown);
    EXPECT_EQ(shown.settings, LoudspeakerSettings::Default());
    EXPECT_EQ(shown.info, LoudspeakerInfo{});
    EXPECT_EQ(Record(0).settings, LoudspeakerSettings::Default());
    // The displays follow the loaded record.
    EXPECT_TRUE(Lit(E::kIdFirstCompModeLamp + 1));
    EXPECT_TRUE(Lit(E::kIdFirstDelayUnitLamp + 1));
    EXPECT_TRUE(Lit(E::kIdFirstLoudnessLamp + 1));
    EXPECT_EQ(Edit().ReleaseTimeLabel().GetText(), "10 min");
    // 250 is the end of the scale in metres, so this also shows that metres are the default unit.
    EXPECT_EQ(Control(E::kIdDelay).GetMaximum(), 250.0f);
}

TEST_F(Handlers, LinkOffWritesTheEditIntoTheCurrentRecordAlone)
{
    // The list holds the group of each slot from 0 on, the start-up member included, so this makes
    // three loudspeakers.
    AddMembers({0, 0, 3});
    // A gain other than the default 18, so that the panel shows whose record it has loaded when
    // slot 1 is selected.
    Record(1).settings.band[2].gain = 25;
    PressFader(E::kIdFirstBandGain + 2, 5);
    const auto gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain + 2));
    ASSERT_NE(gain, 18);
    // Band gains lie four parameters apart, starting at 4: band index 2 has 4 + 4 * 2 = 12.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 12, gain)}));
    EXPECT_EQ(Record(0).settings.band[2].gain, gain) << "the record takes the edit at once";
    EXPECT_EQ(Record(1).settings.band[2].gain, 25);

    PressIcon(1);
    EXPECT_EQ(Record(0).settings.band[2].gain, gain);
    EXPECT_EQ(System().GetCurrent(), 1);
    EXPECT_EQ(Value(E::kIdFirstBandGain + 2), 25.0f);
    EXPECT_EQ(IconValues(3), (std::vector<float>{0, 1, 0}));
    // Loading another record moves the controls of the panel, and that must not count as an edit.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Handlers, LinkOnWritesAndSendsToTheWholeGroup)
{
    AddMembers({0, 0, 3});
    ClickSystem(kIdLink);
    EXPECT_EQ(IconValues(3), (std::vector<float>{1, 2, 0}));

    PressFader(E::kIdFirstBandGain + 2, 5);
    const auto gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain + 2));
    // One frame to the group carries the edit, not one frame per member.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0x7F, 0}, 12, gain)}));
    EXPECT_EQ(Record(0).settings.band[2].gain, gain);
    EXPECT_EQ(Record(1).settings.band[2].gain, gain);
    EXPECT_EQ(Record(2).settings.band[2].gain, 18) << "another group keeps its value";

    DragKnob(E::kIdFirstBandQ + 4, -3);
    // Band index 4 has its gain at 4 + 4 * 4 = 20 and its Q two further on, at 22.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0x7F, 0}, 22, 28)}));
    EXPECT_EQ(Record(1).settings.band[4].q, 28);

    ClickSystem(kIdLink);
    EXPECT_EQ(IconValues(3), (std::vector<float>{1, 0, 0}));
}

TEST_F(Handlers, SelectingWithLinkOnMarksTheNewGroupAndAddressesIt)
{
    // The groups alternate, so marking by group cannot be mistaken for marking neighbours.
    AddMembers({0, 3, 0, 3});
    ClickSystem(kIdLink);
    EXPECT_EQ(IconValues(4), (std::vector<float>{1, 0, 2, 0}));
    PressIcon(1);
    EXPECT_EQ(IconValues(4), (std::vector<float>{0, 1, 0, 2}));
    EXPECT_EQ(System().GetCurrentGroup(), 3);
    ClickEdit(E::kIdFeedbackOn);
    EXPECT_EQ(Sent(), (Frames{messages::InfoValueSet({0x7F, 3}, 22, 1)}));
    // Slot 3 shares group 3 with the current slot 1; slot 0 is in group 0 and must stay untouched.
    EXPECT_EQ(Record(3).info.feedbackOn, 1);
    EXPECT_EQ(Record(0).info.feedbackOn, 0);
    // Pressing the current icon again leaves the marks as they are.
    PressIcon(1);
    EXPECT_EQ(IconValues(4), (std::vector<float>{0, 1, 0, 2}));
}

// Switching a band off is sent as the neutral gain 18, and switching it on as the gain its fader
// has by then. An edit made in between stays in the editor, or the loudspeaker would play a band
// that is shown as off.
TEST_F(Handlers, ABandThatIsNotHeardSendsItsGainOnlyOnceSwitchedOn)
{
    ClickEdit(E::kIdFirstBandOn + 1);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 8, 18)}));
    PressFader(E::kIdFirstBandGain + 1, 5);
    const auto gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain + 1));
    ASSERT_NE(gain, 18);
    EXPECT_TRUE(Sent().empty());
    ClickEdit(E::kIdFirstBandOn + 1);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 8, gain)}));

    // The whole EQ bypassed: no band is heard.
    Record(0).settings.eqBypass = 1;
    // The bypass was written straight into the record, so the record has to be loaded again before
    // the panel acts on it.
    console->LoadLoudspeaker(0);
    PressFader(E::kIdFirstBandGain + 3, -5);
    EXPECT_TRUE(Sent().empty());
    ClickEdit(E::kIdFirstBandOn + 3);
    // Parameter 16 is 4 + 4 * 3. The value is the neutral 18, not the gain just pressed on the
    // fader.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 16, 18)}));
}

TEST_F(Handlers, AtMostOnePresetButtonIsLit)
{
    struct Step {
        int click;
        bool user, monitor, side;
        std::uint8_t sent;
    };
    // The steps build on each other: another button takes over the light, while pressing the lit
    // one, as the second Side does, puts it out and sends 0.
    const Step steps[] = {
        {E::kIdUser, true, false, false, 1},  {E::kIdSide, false, false, true, 3},
        {E::kIdSide, false, false, false, 0}, {E::kIdMonitor, false, true, false, 2},
        {E::kIdUser, true, false, false, 1},
    };
    for (const Step& s : steps) {
        ClickEdit(s.click);
        EXPECT_EQ(Value(E::kIdUser) != 0, s.user) << s.click;
        EXPECT_EQ(Value(E::kIdMonitor) != 0, s.monitor) << s.click;
        EXPECT_EQ(Value(E::kIdSide) != 0, s.side) << s.click;
        EXPECT_EQ(Sent(), (Frames{messages::InfoValueSet(kToFirst, 23, s.sent)})) << s.click;
    }
}

TEST_F(Handlers, DelayUnitSwitchKeepsTheStoredSamples)
{
    Record(0).settings.delayUnit = 0;
    Record(0).settings.delay = 34560; // 720 ms
    console->LoadLoudspeaker(0);
    EXPECT_EQ(Value(E::kIdDelay), 720.0f);
    struct Step {
        float unit, shown, maximum;
        int lamp;
    };
    // The clicks go through the units 0, 1, 2 and back to 0. The 720 ms lie at the ends of the
    // other scales, 250 and 820; getting exactly 720 back shows that the conversion starts from
    // the stored samples and not from the number on display.
    for (const Step s : {Step{1, 250, 250, 73}, Step{2, 820, 820, 74}, Step{0, 720, 720, 72}}) {
        ClickEdit(E::kIdDelayUnit);
        EXPECT_EQ(Value(E::kIdDelayUnit), s.unit);
        EXPECT_EQ(Value(E::kIdDelay), s.shown) << s.unit;
        EXPECT_EQ(Value(E::kIdDelayDisplay), s.shown) << s.unit;
        EXPECT_EQ(Control(E::kIdDelay).GetMaximum(), s.maximum);
        for (int lamp = 72; lamp <= 74; ++lamp)
            EXPECT_EQ(Lit(lamp), lamp == s.lamp) << lamp;
        // The unit goes out as parameter 27 and nothing else does: the delay, parameter 28, has
        // not changed.
        EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 27, static_cast<std::uint16_t>(s.unit))}));
    }
    EXPECT_EQ(Record(0).settings.delay, 34560);
}

TEST_F(Handlers, DelayEditStoresSamplesInTheCurrentRecordEvenWithLinkOff)
{
    Spin(E::kIdDelay, true); // 1 metre
    EXPECT_EQ(Value(E::kIdDelayDisplay), 1.0f);
    // At 48 samples per millisecond, 138 samples are 2.875 ms, the time sound takes for about a
    // metre.
    EXPECT_EQ(Record(0).settings.delay, 138);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 28, 138)}));
}

TEST_F(Handlers, DelayEditWithLinkOnReachesACurrentLoudspeakerBeyondTheFoundOnes)
{
    // A member that came from a project, not from the line.
    ASSERT_TRUE(System().Add());
    ASSERT_EQ(console->FoundCount(), 1);
    PressIcon(1);
    ClickSystem(kIdLink);
    // Drops whatever selecting and linking sent, so that the check below sees the delay edit
    // alone.
    Sent();
    Spin(E::kIdDelay, true); // 1 metre
    EXPECT_EQ(Record(1).settings.delay, 138);
    EXPECT_EQ(Record(0).settings.delay, 138) << "the found loudspeaker of the group";
    EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet({0x7F, 0}, 28, 138)}));
    ClickEdit(E::kIdDelayUnit); // feet: the new delay, not the old one
    // 138 samples are a metre, about 3.28 feet, shown as 3. The delay before the edit would show
    // 0.
    EXPECT_EQ(Value(E::kIdDelay), 3.0f);
}

TEST_F(Handlers, ReleaseTimeCyclesOnEveryClick)
{
    struct Step {
        std::uint8_t minutes;
        const char* text;
    };
    // The cycle starts from the default of 10 minutes and returns to it; the value 0 is shown as
    // "INF.".
    for (const Step s :
         {Step{30, "30 min"}, Step{60, "60 min"}, Step{0, "INF."}, Step{1, "1 min"}, Step{10, "10 min"}}) {
        ClickEdit(E::kIdReleaseTime);
        EXPECT_EQ(Edit().ReleaseTimeLabel().GetText(), s.text);
        EXPECT_EQ(Sent(), (Frames{messages::SettingsValueSet(kToFirst, 35, s.minutes)}));
    }
}

TEST_F(Handlers, ModeButtonsLightTheirLampAndSendTheMode)
{
    struct Step {
        int button;
        int firstLamp;
        int litLamp;
        int parameter;
        std::uint16_t value;
    };
    // Both modes start on their middle lamp, so the first click reaches the last lamp and the
    // second wraps round to the first. The compressor mode is sent as 1 to 3, the loudness mode as
    // 0 to 2.
    const Step steps[] = {
        {E::kIdCompMode, 58, 60, 2, 3},
        {E::kIdCompMode, 58, 58, 2, 1},
        {E::kIdLoudnessMode, 63, 65, 34, 2},
        {E::kIdLoudnessMode, 63, 63, 34, 0},
    };
    for (const Step& s : steps) {
        ClickEdit(s.button);
        for (int lamp = s.firstLamp; lamp < s.firstLamp + 3; ++lamp)
            EXPECT_EQ(Lit(lamp), lamp == s.litLamp) << s.button << " lamp " << lamp;
        EXPECT_EQ(Sent(),
                  (Frames{messages::SettingsValueSet(kToFirst, static_cast<std::uint8_t>(s.parameter), s.value)}));
    }
    // The curve follows the mode: hard is 20:1 at the threshold of the fader.
    const CCompressorGraph& curve = Edit().CompressorGraph();
    CCompressorGraph expected;
    expected.SetCurve(Value(E::kIdThreshold), CompressorRatio(1));
    EXPECT_EQ(curve.GetCurveY(), expected.GetCurveY());
}

TEST_F(Handlers, CrossoverKnobSendsTheFrequencyWithTheDesignedSections)
{
    DragKnob(E::kIdXoverFreq, -20);
    EXPECT_EQ(Value(E::kIdXoverFreq), 20.0f);
    // The session designs the sections from the record: a high-pass at 100 Hz.
    EXPECT_EQ(CrossoverFrequencyHz(Record(0).settings.xoverFreq), 100);
    const auto coefficients = CCrossover::Designed(false, Record(0).settings.xoverType, 100.0f);
    // The knob's value 20 and the coefficients travel in one frame.
    EXPECT_EQ(Sent(), (Frames{messages::CrossoverFilterSet(kToFirst, 32, 20, coefficients)}));
    // Without this the comparison above would also pass if both sides were merely neutral
    // sections.
    EXPECT_NE(coefficients, CCrossover::Coefficients({kNeutralSection, kNeutralSection}));
}

TEST_F(Handlers, GroupSpinnerMovesTheLoudspeakerAndTellsIt)
{
    AddMembers({0, 1});
    ClickSystem(kIdLink);
    Spin(E::kIdGroup, true);
    EXPECT_EQ(Value(E::kIdGroupDisplay), 1.0f);
    EXPECT_EQ(Record(0).info.group, 1);
    EXPECT_EQ(System().GetCurrentGroup(), 1);
    // By joining group 1 the current member gets slot 1 as its linked partner, which had no mark
    // before.
    EXPECT_EQ(IconValues(2), (std::vector<float>{1, 2}));
    // Never to every loudspeaker: only the one whose group changed.
    EXPECT_EQ(Sent(), (Frames{messages::GroupSet({0, 1}, 1)}));
}

TEST_F(Handlers, NameIsSentWhenEditingEndsWithEnter)
{
    ClickEdit(E::kIdName);
    for (const char c : std::string("Stage L"))
        console->OnChar(static_cast<unsigned>(c), 1, 0);
    EXPECT_TRUE(Sent().empty());
    console->OnChar(kKeyReturn, 1, 0);
    EXPECT_EQ(Sent(), (Frames{messages::NameSet(kToFirst, "Stage L")}));
}

TEST_F(Handlers, CopyPasteAndResetReplaceTheSettingsAndSendThemWhole)
{
    AddMembers({0, 0});
    PressFader(E::kIdFirstBandGain, 5);
    const auto gain = static_cast<std::uint8_t>(Value(E::kIdFirstBandGain));
    // Drops the fader's own frame, so that the paste is compared alone.
    Sent();
    ClickSystem(kIdCopy);
    EXPECT_EQ(Record(0).settings.band[0].gain, gain) << "COPY stores the edit panel first";

    PressIcon(1);
    ClickSystem(kIdPaste);
    EXPECT_EQ(Record(1).settings, Record(0).settings);
    EXPECT_EQ(Value(E::kIdFirstBandGain), gain);
    // Link is off, so the block goes to device 1 alone although slot 0 is in the same group.
    EXPECT_EQ(Sent(), (Frames{messages::SettingsBlockSet({1, 0}, SettingsToPayload(Record(1).settings))}));

    ClickSystem(kIdReset);
    EXPECT_EQ(Record(1).settings, LoudspeakerSettings::Default());
    EXPECT_EQ(Value(E::kIdFirstBandGain), 18.0f);
    EXPECT_EQ(Sent(), (Frames{messages::SettingsBlockSet({1, 0}, SettingsToPayload(LoudspeakerSettings::Default()))}));
}

TEST_F(Handlers, PageSelectorOpensOnePageOfTheThree)
{
    const CPanel* pages[] = {&console->DeviceListPanel(), &Edit(), &console->InfoPanel()};
    const CControl& selector = System().PageSelector();
    const int segment = selector.GetRect().Width() / 3;
    for (const int page : {1, 3, 2}) {
        // Aims at the middle of the page's third: with a width of 90 a segment is 30, and page 3
        // is hit 60 + 15 = 75 from the left.
        ClickAt(System(), selector.GetRect().left + segment * (page - 1) + segment / 2, selector.GetRect().top + 10);
        const auto& open = console->Panels();
        for (int p = 1; p <= 3; ++p) {
            const bool listed = std::find(open.begin(), open.end(), pages[p - 1]) != open.end();
            EXPECT_EQ(listed, p == page) << "page " << page << " panel " << p;
        }
        // The system panel carries the selector itself and has to stay open whichever page is
        // chosen.
        EXPECT_NE(std::find(open.begin(), open.end(), &System()), open.end());
    }
}

TEST_F(Handlers, FiltersClearIsSentToTheCurrentLoudspeaker)
{
    ClickEdit(E::kIdFiltersClear);
    EXPECT_EQ(Sent(), (Frames{messages::FiltersClear(kToFirst)}));
}

} // namespace
