/*
 * Exercises the loudspeaker edit page without a main window: a recording owner stands behind the
 * panel and collects its value reports and repaints. The tests cover how the page is built, how
 * meter and feedback data from the device light its lamps, and how a loudspeaker record travels
 * into the controls and back. Loading and then storing must return the same record, which is the
 * rule most of the transfer tests protect. The last test draws the page into bitmaps.
 */
#include "panels/EditPanel.h"

#include "RecordingOwner.h"
#include "panels/Loudspeaker.h"
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "platform/WindowHost.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// The panel's place in the main window, 700 by 620 pixels. Control rectangles are relative to its
// top left corner, whereas repaints reach the owner in window coordinates.
constexpr Rect kPanelRect{245, 40, 945, 660};

// The main window's pictures the page uses, loaded as the main window loads them.
struct Pictures {
    Pictures()
    {
        background.Load(skin::kEditBackground);
        knob.Load(skin::kKnob);
        redLamp.Load(skin::kRedLamp);
        yellowLamp.Load(skin::kYellowLamp);
        greenLamp.Load(skin::kGreenLamp);
        pushButton.Load(skin::kPushButton);
        spinButton.Load(skin::kSpinButton);
        toggleButton.Load(skin::kToggleButton);
        bypassButton.Load(skin::kBypassButton);
        logo.Load(skin::kLogo);
        eqType.Load(skin::kEqTypes);
        verticalThumb.Load(skin::kVerticalThumb);
        horizontalThumb.Load(skin::kHorizontalThumb);
    }

    // Hands out pointers to this object's own members, so it has to outlive the panel that
    // receives them. The background is not in the set; the fixture passes it to Create.
    EditPanelImages Images()
    {
        return {.knob = &knob,
                .redLamp = &redLamp,
                .yellowLamp = &yellowLamp,
                .greenLamp = &greenLamp,
                .pushButton = &pushButton,
                .spinButton = &spinButton,
                .toggleButton = &toggleButton,
                .bypassButton = &bypassButton,
                .logo = &logo,
                .eqType = &eqType,
                .verticalThumb = &verticalThumb,
                .horizontalThumb = &horizontalThumb,
                .crossoverHolder = &empty};
    }

    // "empty" is never loaded and serves as the picture of the crossover holder.
    CSkinImage background, knob, redLamp, yellowLamp, greenLamp, pushButton, spinButton, toggleButton, bypassButton,
        logo, eqType, verticalThumb, horizontalThumb, empty;
};

class EditPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.SetImages(pictures.Images());
        panel.Create(&owner, &pictures.background, kPanelRect, 50);
        panel.Open(); // on screen: its repaints reach the owner
        // Drops what building and opening reported, so that tests count their own reports and
        // repaints alone.
        owner.Clear();
    }

    float Value(int id) const { return panel.Control(id)->GetValue(); }
    void Set(int id, float v) { panel.Control(id)->SetValue(v); }

    // Lamps of [first, first + count) that are lit, as a bit mask.
    unsigned LitLamps(int first, int count) const
    {
        // Bit i stands for control first + i: with the first two lamps lit the result is 0x03.
        unsigned lit = 0;
        for (int i = 0; i < count; ++i) {
            if (Value(first + i) != 0.0f)
                lit |= 1u << i;
        }
        return lit;
    }

    // Members are destroyed in reverse order, so the panel goes first, while the pictures and the
    // owner it points to still exist. Keep the panel last.
    Pictures pictures;
    RecordingOwner owner;
    CEditPanel panel;
};

// ---------------------------------------------------------------- building

TEST_F(EditPanelTest, AttachesEightyControlsWithTheLogoUnderAllAndSoloOnTop)
{
    const auto& children = panel.GetChildren();
    // The page's eighty controls and the marker of the heard settings set.
    ASSERT_EQ(children.size(), 81u);
    // The marker is reached through its own accessor and is not among the numbered controls, which
    // is why the list has 81 entries but the ID count below is 80.
    EXPECT_NE(std::find(children.begin(), children.end(), &panel.CompareSetLabel()), children.end());
    EXPECT_EQ(children.front(), panel.Control(CEditPanel::kIdLogo));
    EXPECT_EQ(children.back(), panel.Control(CEditPanel::kIdSolo));
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end(),
                               [](const CWidget* a, const CWidget* b) { return a->GetLayer() < b->GetLayer(); }));

    // A control can exist without being attached, as the holders do, and some IDs have no control
    // at all. An ID therefore counts when it has a control and that control is among the children.
    std::set<int> attached;
    for (int id = 0; id < CEditPanel::kIdCount; ++id) {
        const CControl* control = panel.Control(id);
        if (control != nullptr && std::find(children.begin(), children.end(), control) != children.end())
            attached.insert(id);
    }
    EXPECT_EQ(attached.size(), 80u);
    // The holders and the type selectors of bands 2 to 5 are never shown.
    for (const int hidden : {1, 12, 20, 21, 22, 23, 53})
        EXPECT_EQ(attached.count(hidden), 0u) << hidden;
    for (const int id : {0, 2, 4, 19, 24, 43, 50, 51, 66, 70, 76, 87, 88, 89})
        EXPECT_EQ(attached.count(id), 1u) << id;
}

TEST_F(EditPanelTest, RemovingTheLogoRepaintsItsPlaceOnce)
{
    ASSERT_TRUE(panel.HasLogo());
    // The second call must do nothing: a single repaint is expected after both.
    panel.RemoveLogo();
    panel.RemoveLogo();

    EXPECT_FALSE(panel.HasLogo());
    EXPECT_EQ(panel.GetChildren().size(), 80u);
    ASSERT_EQ(owner.repaints.size(), 1u);
    // The logo's rectangle is moved by the panel's corner, 245 and 40, because the owner repaints
    // in window coordinates.
    EXPECT_EQ(owner.repaints[0], CEditPanel::kLogoRect.Offset(kPanelRect.left, kPanelRect.top));
}

TEST_F(EditPanelTest, ControlsSitAtTheirPlaces)
{
    struct Case {
        int id;
        Rect rect;
    };
    // All rectangles are in panel coordinates, as left, top, right, bottom.
    const Case cases[] = {
        {0, {90, 190, 480, 294}},   {3, {270, 572, 316, 592}},  {5, {120, 571, 157, 591}},  {6, {68, 571, 105, 591}},
        {8, {650, 512, 678, 533}},  {10, {641, 223, 659, 462}}, {12, {283, 109, 313, 125}}, {18, {359, 200, 387, 221}},
        {24, {344, 225, 380, 243}}, {30, {355, 343, 373, 462}}, {36, {351, 305, 374, 328}}, {37, {76, 257, 99, 280}},
        {43, {651, 167, 668, 184}}, {50, {651, 43, 668, 60}},   {51, {55, 30, 578, 175}},   {56, {519, 326, 590, 344}},
        {57, {478, 349, 503, 368}}, {60, {569, 349, 586, 366}}, {66, {505, 232, 578, 305}}, {81, {369, 498, 386, 515}},
        {82, {244, 521, 261, 538}}, {89, {209, 499, 237, 512}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panel.Control(c.id)->GetRect(), c.rect) << "ID " << c.id;
    EXPECT_EQ(panel.Control(CEditPanel::kIdSolo)->GetLayer(), 51);
    // An empty rectangle gives the holder no area on the page, though it still carries a value.
    EXPECT_TRUE(panel.Control(CEditPanel::kIdXoverType)->GetRect().IsEmpty());
    // Control answers null for an ID without a control, even a negative one, so code that loops
    // over IDs has to check the pointer.
    for (const int none : {-1, 11, 67, 68, 90})
        EXPECT_EQ(panel.Control(none), nullptr) << none;
}

TEST_F(EditPanelTest, InitialisesLimitsAndValues)
{
    struct Case {
        int id;
        float minimum, maximum, value;
    };
    // The band controls come in runs of six, one per band: switches from 13, types from 19, gains
    // from 25, frequencies from 31 and Qs from 37. The outer type selectors have narrower ranges
    // than the four between them: 0 to 2 for band 1 and 2 to 4 for band 6.
    const Case cases[] = {
        {2, 0, 16, 0},   {3, 0, 16, 0},   {10, 0, 54, 0},  {12, 0, 1, 0}, {13, 0, 1, 1},   {18, 0, 1, 1},
        {19, 0, 2, 1},   {20, 0, 4, 0},   {23, 0, 4, 0},   {24, 2, 4, 3}, {25, 6, 30, 6},  {30, 6, 30, 6},
        {31, 0, 127, 0}, {42, 0, 60, 0},  {52, 0, 60, 0},  {53, 0, 7, 7}, {56, -12, 0, 0}, {57, 1, 3, 2},
        {62, 0, 2, 1},   {69, 0, 820, 0}, {70, 0, 820, 0}, {71, 0, 2, 1},
    };
    for (const Case& c : cases) {
        const CControl* control = panel.Control(c.id);
        EXPECT_EQ(control->GetMinimum(), c.minimum) << "ID " << c.id;
        EXPECT_EQ(control->GetMaximum(), c.maximum) << "ID " << c.id;
        EXPECT_EQ(control->GetValue(), c.value) << "ID " << c.id;
    }
    EXPECT_EQ(panel.ReleaseTimeLabel().GetText(), "INF");
    EXPECT_EQ(panel.NameEntry().GetStyle(), CTextEdit::kUseEditColour);
}

TEST_F(EditPanelTest, OuterBandsOfferOnlyTheirThreeTypes)
{
    struct Case {
        int id;
        std::vector<float> afterClicks;
    };
    // A click steps to the next type and wraps from the maximum to the minimum. Control 19 starts
    // at 1 and goes 2, 0, 1, 2; control 24 starts at 3 and goes 4, 2, 3, 4.
    const Case cases[] = {{19, {2, 0, 1, 2}}, {24, {4, 2, 3, 4}}};
    // While it is shown, the logo stands first in the list and takes the clicks.
    panel.RemoveLogo();
    for (const Case& c : cases) {
        // The click goes to the middle of the control; the mouse handlers take the same panel
        // coordinates that GetRect returns.
        const Rect r = panel.Control(c.id)->GetRect();
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        std::vector<float> seen;
        for (std::size_t i = 0; i < c.afterClicks.size(); ++i) {
            panel.OnLButtonDown(kMouseLeft, x, y);
            panel.OnLButtonUp(0, x, y);
            seen.push_back(Value(c.id));
        }
        EXPECT_EQ(seen, c.afterClicks) << "ID " << c.id;
    }
}

// ---------------------------------------------------------------- device reports

TEST_F(EditPanelTest, MeterRisesAtOnceAndFallsByFortyPercentPerReply)
{
    struct Step {
        std::uint8_t level;
        float held;
        unsigned lit; // lamps 43..48, bit 0 = -30 dB
    };
    // The held peak is the larger of the new level and 60 percent of the old peak. After 102,
    // silence gives 102 * 0.6 = 61.2, then 36.72, and so on until no lamp is lit. A level of 50
    // then beats the decayed 2.86 and is taken at once.
    const Step steps[] = {
        {102, 102.0f, 0x3F}, {0, 61.2f, 0x0F}, {0, 36.72f, 0x0F}, {0, 22.03f, 0x07}, {0, 13.22f, 0x03},
        {0, 7.93f, 0x01},    {0, 4.76f, 0x01}, {0, 2.86f, 0x00},  {50, 50.0f, 0x0F}, {50, 50.0f, 0x0F},
    };
    for (const Step& s : steps) {
        // 66 is the lowest reading that leaves the compressor lamps dark, so both must stay off
        // while the level varies.
        panel.UpdateMeter(s.level, 66, 66);
        // The listed peaks are rounded to two decimals, hence the tolerance of half a hundredth.
        EXPECT_NEAR(panel.PeakHold(), s.held, 0.005f) << "level " << int{s.level};
        EXPECT_EQ(LitLamps(CEditPanel::kIdFirstMeterLamp, 6), s.lit) << "held " << s.held;
        EXPECT_EQ(Value(CEditPanel::kIdCompLowLamp), 0.0f);
        EXPECT_EQ(Value(CEditPanel::kIdCompHighLamp), 0.0f);
    }
    // A steady level holds exactly, because the decay comes first.
    EXPECT_EQ(panel.PeakHold(), 50.0f);
}

TEST_F(EditPanelTest, CompressorLampsLightBelowSixtySix)
{
    struct Case {
        std::uint8_t compLow, compHigh;
        float low, high;
    };
    // 65 lights a lamp and 66 does not. The two readings are judged separately, so one lamp can be
    // lit without the other.
    const Case cases[] = {{65, 66, 1, 0}, {66, 65, 0, 1}, {0, 127, 1, 0}, {66, 66, 0, 0}};
    for (const Case& c : cases) {
        panel.UpdateMeter(0, c.compLow, c.compHigh);
        EXPECT_EQ(Value(CEditPanel::kIdCompLowLamp), c.low) << int{c.compLow};
        EXPECT_EQ(Value(CEditPanel::kIdCompHighLamp), c.high) << int{c.compHigh};
    }
}

TEST_F(EditPanelTest, MeterReportsOnlyLampsThatChange)
{
    panel.UpdateMeter(20, 65, 66);
    // A level of 20 lights the lowest three meter lamps, 43 to 45, and a low reading of 65 lights
    // lamp 49. The high lamp stays dark and is not reported.
    EXPECT_EQ(owner.Ids("value"), (std::vector<int>{43, 44, 45, 49}));
    owner.Clear();
    // The same reply again decays the peak to 12, then lifts it back to 20 before the lamps are
    // set, so nothing changes and nothing is reported.
    panel.UpdateMeter(20, 65, 66);
    EXPECT_TRUE(owner.Ids("value").empty());
    EXPECT_TRUE(owner.repaints.empty());
}

TEST_F(EditPanelTest, FeedbackLampsFollowTheMaskBitsThatChange)
{
    struct Step {
        std::uint16_t mask;
        unsigned lit;
        std::size_t repaints;
    };
    // The repaint count is the number of lamp bits that differ from the previous mask, so the
    // order of the steps matters. From 0x0001 to 0x0820, bit 0 goes out while bits 5 and 11 come
    // on, which makes three.
    const Step steps[] = {
        {0x0000, 0x000, 0},  // the stored mask: nothing
        {0x0FFF, 0xFFF, 12}, // all twelve filters
        {0x0001, 0x001, 11}, // only filter 1 stays
        {0xF001, 0x001, 0},  // bits 12..15 only: stored, nothing shown
        {0x0001, 0x001, 0},  {0x0820, 0x820, 3},
    };
    for (const Step& s : steps) {
        owner.Clear();
        panel.UpdateFeedbackLamps(s.mask);
        EXPECT_EQ(LitLamps(CEditPanel::kIdFirstFeedbackLamp, 12), s.lit) << std::hex << s.mask;
        EXPECT_EQ(owner.repaints.size(), s.repaints) << std::hex << s.mask;
        EXPECT_EQ(panel.FeedbackMask(), s.mask);
        // Unlike the meter lamps, these change with a repaint but no value report to the owner.
        EXPECT_TRUE(owner.Ids("value").empty());
    }
}

TEST(EditPanelReleaseTime, CyclesAndRestartsFromForeignValues)
{
    // The cycle is 0, 1, 10, 30, 60 and back to 0. A value outside it, such as 5 or 255, leads to
    // 0, so a foreign setting rejoins the cycle after one step.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 10}, {10, 30}, {30, 60}, {60, 0}, {5, 0}, {255, 0}};
    for (const auto& [v, next] : cases)
        EXPECT_EQ(CEditPanel::NextReleaseTime(static_cast<std::uint8_t>(v)), next) << v;
}

// ---------------------------------------------------------------- transfers

LoudspeakerData Speaker()
{
    // The device bytes and reserved bytes have no control on the page. They get distinct values
    // here so that a store which overwrote them would show up in the comparison.
    LoudspeakerData d;
    d.model = 5;
    d.info.SetName("Stage Left");
    d.info.number = 0;
    d.info.group = 3;
    d.info.deviceByte19 = 0x11;
    d.info.deviceByte24 = 0x22;
    d.info.deviceByte25 = 0x33;
    d.settings.reserved = {0x44, 0x55};
    return d;
}

// Every field the store writes is changed; what it must keep is not.
LoudspeakerData Scrambled(LoudspeakerData d)
{
    // The record is taken by value, so the caller's copy stays intact as the reference. Flags are
    // flipped with an exclusive or, which makes them differ from the loaded value whether that was
    // 0 or 1.
    LoudspeakerSettings& s = d.settings;
    s.delay = 4321;
    s.delayUnit = 2;
    s.compOn ^= 1;
    s.compThreshold = 9;
    s.compMode = 1;
    s.eqBypass ^= 1;
    for (EqBand& b : s.band)
        b = {static_cast<std::uint8_t>(b.on ^ 1), 4, 7, 99, 59};
    s.xoverType = 3;
    s.xoverFreq = 33;
    s.level = 44;
    s.loudnessMode = 2;
    s.releaseTime = 30;
    d.info.SetName("scrambled");
    d.info.number = 9;
    d.info.group = 9;
    d.info.muted ^= 1;
    d.info.highPassOn ^= 1;
    d.info.loudnessOn ^= 1;
    d.info.feedbackOn ^= 1;
    d.info.preset = 3;
    return d;
}

TEST_F(EditPanelTest, StoringWhatWasLoadedGivesTheRecordBack)
{
    struct Case {
        const char* what;
        void (*change)(LoudspeakerData&);
    };
    // The delays are whole steps of their units, in samples: 720 ms * 48 = 34560, and 10 metres *
    // 138.3285 = 1383 after rounding. Unit 0 is milliseconds, 1 metres and 2 feet; the metres case
    // sets no unit and relies on the record's default.
    const Case cases[] = {
        {"defaults", [](LoudspeakerData&) {}},
        {"band off, EQ bypassed",
         [](LoudspeakerData& d) {
             d.settings.band[2] = {0, 2, 25, 40, 60};
             d.settings.eqBypass = 1;
         }},
        {"band 1 low cut, band 6 high cut",
         [](LoudspeakerData& d) {
             d.settings.band[0].type = 0;
             d.settings.band[5].type = 4;
         }},
        {"720 ms",
         [](LoudspeakerData& d) {
             d.settings.delayUnit = 0;
             d.settings.delay = 34560;
         }},
        {"10 metres", [](LoudspeakerData& d) { d.settings.delay = 1383; }},
        {"820 feet",
         [](LoudspeakerData& d) {
             d.settings.delayUnit = 2;
             d.settings.delay = 34573;
         }},
        {"ends of the ranges",
         [](LoudspeakerData& d) {
             LoudspeakerSettings& s = d.settings;
             s.compOn = 1;
             s.compThreshold = 12;
             s.compMode = 3;
             s.xoverType = 7;
             s.xoverFreq = 60;
             s.level = 54;
             s.loudnessMode = 0;
             s.releaseTime = 0;
             d.info.number = 15;
             d.info.group = 16;
         }},
        {"switches and USER",
         [](LoudspeakerData& d) {
             d.info.highPassOn = 1;
             d.info.loudnessOn = 1;
             d.info.feedbackOn = 1;
             d.info.preset = 1;
         }},
        {"muted",
         [](LoudspeakerData& d) {
             // Mode and flag are set together because loading lights the mute button from the
             // mode, and storing takes the flag from the button. With the flag alone the round
             // trip would give back 0.
             d.mode = kModeMuted;
             d.info.muted = 1;
         }},
        {"sixteen-character name", [](LoudspeakerData& d) { d.info.SetName("ABCDEFGHIJKLMNOP"); }},
    };
    for (const Case& c : cases) {
        LoudspeakerData in = Speaker();
        c.change(in);
        panel.LoadLoudspeaker(in);
        // Storing into a scrambled record exposes a field that ReadShown forgets, since the wrong
        // value would remain. Storing into the loaded record itself would hide it.
        LoudspeakerData out = Scrambled(in);
        panel.ReadShown(out);
        EXPECT_EQ(out.settings, in.settings) << c.what;
        EXPECT_EQ(out.info, in.info) << c.what;
        // Model and mode are not scrambled: these two checks show that storing leaves them alone.
        EXPECT_EQ(out.model, in.model) << c.what;
        EXPECT_EQ(out.mode, in.mode) << c.what;
    }
}

TEST_F(EditPanelTest, PresetLightsItsButtonAloneAndIsStoredBack)
{
    struct Case {
        std::uint8_t preset;
        float user, monitor, side;
    };
    // At most one button is lit per preset, and preset 0 is the state with none lit.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, 0, 1}};
    for (const Case& c : cases) {
        // Whatever the previous loudspeaker had lit must not stay.
        Set(CEditPanel::kIdUser, 1.0f - c.user);
        Set(CEditPanel::kIdMonitor, 1.0f - c.monitor);
        Set(CEditPanel::kIdSide, 1.0f - c.side);
        LoudspeakerData in = Speaker();
        in.info.preset = c.preset;
        panel.LoadLoudspeaker(in);
        EXPECT_EQ(Value(CEditPanel::kIdUser), c.user) << int{c.preset};
        EXPECT_EQ(Value(CEditPanel::kIdMonitor), c.monitor) << int{c.preset};
        EXPECT_EQ(Value(CEditPanel::kIdSide), c.side) << int{c.preset};
        // 0x55 is none of the four presets, so a store that skipped this field could not pass, not
        // even for preset 0.
        in.info.preset = 0x55;
        panel.ReadShown(in);
        EXPECT_EQ(in.info.preset, c.preset);
    }
}

TEST_F(EditPanelTest, ModeLightsMuteOrSoloAndOnlyMuteIsStored)
{
    struct Case {
        std::int32_t mode;
        std::uint8_t mute, solo;
    };
    // Solo is shown on its button but stored as not muted, while the record's mode stays as it
    // was. The flag set to 1 beforehand must come back as 0 for both playing and soloed.
    const Case cases[] = {{kModePlaying, 0, 0}, {kModeMuted, 1, 0}, {kModeSoloed, 0, 1}};
    for (const Case& c : cases) {
        LoudspeakerData in = Speaker();
        in.mode = c.mode;
        in.info.muted = 1; // the controls decide, not the stored flag
        panel.LoadLoudspeaker(in);
        EXPECT_EQ(Value(CEditPanel::kIdMute), static_cast<float>(c.mute)) << c.mode;
        EXPECT_EQ(Value(CEditPanel::kIdSolo), static_cast<float>(c.solo)) << c.mode;
        panel.ReadShown(in);
        EXPECT_EQ(in.info.muted, c.mute) << c.mode;
        EXPECT_EQ(in.mode, c.mode);
    }
}

TEST_F(EditPanelTest, LoadingReportsEveryControlInTheHandlersOrder)
{
    LoudspeakerData in = Speaker();
    panel.LoadLoudspeaker(in);

    // The exact order is part of the contract with the owner's handlers: four controls first, then
    // for each band its switch, type, gain, frequency and Q, then the rest. Band 1 gives 13, 19,
    // 25, 31, 37 and band 2 gives 14, 20, 26, 32, 38.
    std::vector<int> expected = {55, 56, 57, 12};
    for (int k = 0; k < 6; ++k)
        expected.insert(expected.end(), {13 + k, 19 + k, 25 + k, 31 + k, 37 + k});
    expected.insert(expected.end(), {71, 69, 62, 52, 53, 10, 89, 1, 3, 54, 61, 75, 7, 8, 9, 6, 5});
    EXPECT_EQ(owner.Ids("value"), expected);
    EXPECT_EQ(panel.NameEntry().GetText(), "Stage Left");
}

TEST_F(EditPanelTest, ViewingTheDelayInAnotherUnitKeepsItsSamples)
{
    struct Case {
        std::uint16_t stored;
        std::uint8_t loadedUnit, shownUnit;
        int shown; // as the unit handler or the user leaves the spinner
        std::uint16_t expected;
    };
    // The loaded sample count survives as long as the shown number is just its rounding in the
    // shown unit. 1000 samples are 7.23 metres, shown as 7, and stay 1000. Once the user picks 8,
    // the count is worked out anew: 8 * 138.3285 + 0.5, cut to 1107. Likewise 1383 samples are
    // 28.8 ms, shown as 29, while an edited 30 ms gives 30 * 48 = 1440.
    const Case cases[] = {
        {34560, 0, 1, 250, 34560}, // 720 ms seen as 250 m
        {34560, 0, 2, 820, 34560}, // and as 820 feet
        {1000, 1, 1, 7, 1000},     // a device's value between two metres
        {1000, 1, 1, 8, 1107},     // edited: taken from the shown value
        {1383, 1, 0, 29, 1383},    // 10 m seen as 29 ms
        {1383, 1, 0, 30, 1440},    // edited in ms
    };
    for (const Case& c : cases) {
        LoudspeakerData in = Speaker();
        in.settings.delay = c.stored;
        in.settings.delayUnit = c.loadedUnit;
        panel.LoadLoudspeaker(in);
        Set(CEditPanel::kIdDelayUnit, c.shownUnit);
        Set(CEditPanel::kIdDelay, static_cast<float>(c.shown));
        panel.ReadShown(in);
        EXPECT_EQ(in.settings.delay, c.expected) << c.stored << " shown " << c.shown;
        EXPECT_EQ(in.settings.delayUnit, c.shownUnit);
    }
}

TEST_F(EditPanelTest, StoringTakesTheDelayFromTheShownValue)
{
    // No loudspeaker has been loaded here, so there is no earlier sample count to keep and the
    // result comes from the shown 7 metres.
    Set(CEditPanel::kIdDelayUnit, 1.0f);
    Set(CEditPanel::kIdDelay, 7.0f);
    LoudspeakerData out = Speaker();
    panel.ReadShown(out);
    EXPECT_EQ(out.settings.delay, 968); // trunc(7 * 138.3285 + 0.5)
    EXPECT_EQ(out.settings.delayUnit, 1);
}

// ---------------------------------------------------------------- the page drawn

// The page alone, drawn as the main window draws it.
Bitmap DrawPage(CPanel& panel)
{
    // The panel draws at its place in the window, so the bitmap must reach its right and bottom
    // edges, 945 by 660. The 700 by 620 page is then copied out, which puts the panel's corner at
    // 0, 0.
    Bitmap window(kPanelRect.right, kPanelRect.bottom);
    DrawContext dc(window);
    panel.Draw(dc, kPanelRect);
    Bitmap page(kPanelRect.Width(), kPanelRect.Height());
    DrawContext(page).Blit(0, 0, page.Width(), page.Height(), window, kPanelRect.left, kPanelRect.top);
    return page;
}

// Draws the page with the default record, with and without the logo, for a
// reviewer to look at; the PNGs go to the build folder.
TEST_F(EditPanelTest, DrawsThePageWithTheDefaultRecord)
{
    LoudspeakerData d;
    d.info.SetName("Loudspeaker 1");
    panel.LoadLoudspeaker(d);
    // What the main window's handlers would show alongside.
    Set(CEditPanel::kIdGroupDisplay, Value(CEditPanel::kIdGroup));
    Set(CEditPanel::kIdDelayDisplay, Value(CEditPanel::kIdDelay));
    panel.Lamp(CEditPanel::kIdFirstCompModeLamp + 1)->SwitchOn();
    panel.Lamp(CEditPanel::kIdFirstLoudnessLamp + 1)->SwitchOn();
    panel.Lamp(CEditPanel::kIdFirstDelayUnitLamp + 1)->SwitchOn();
    panel.ReleaseTimeLabel().SetText("10 min");
    panel.CompressorGraph().SetCurve(-6.0f, 6.0f);
    // The graph is fed from the same record as the controls, with gain, frequency and Q as table
    // steps. A band's values are set before its response is computed.
    for (std::uint8_t k = 0; k < 6; ++k) {
        const EqBand& b = d.settings.band[k];
        panel.EqGraph().SetBand(k, b.type, b.gain, b.freq, b.q);
        panel.EqGraph().ComputeBandResponse(k);
        panel.EqGraph().SetBandEnabled(k, b.on);
    }
    // From a peak of zero, 40 is held as it is. Of the compressor readings, 60 is below 66 and
    // lights the low lamp, while 70 leaves the high one dark.
    panel.UpdateMeter(40, 60, 70);
    // Bits 0, 5 and 10 light filters 1, 6 and 11. Bit 0 has to stay set, because the pixel check
    // at the end looks at the first lamp.
    panel.UpdateFeedbackLamps(0x0421);

    // Kept in a variable because the pixel check below reads this drawing after the logo has been
    // removed from the panel.
    const Bitmap page = DrawPage(panel);
    EXPECT_TRUE(page.SavePng(std::string(TRX_PNG_DIR) + "/editpanel-startup.png"));
    panel.RemoveLogo();
    EXPECT_TRUE(DrawPage(panel).SavePng(std::string(TRX_PNG_DIR) + "/editpanel.png"));

    // A lit lamp shows its second frame on the page.
    const Rect lamp = panel.Control(CEditPanel::kIdFirstFeedbackLamp)->GetRect();
    // Frames are counted from 1, so 2 is the lit picture.
    const Point origin = pictures.redLamp.FrameOrigin(2);
    // The page bitmap starts at the panel's corner, so the lamp's rectangle can be used without an
    // offset. The same step of 8 pixels on both sides compares matching points of the lamp and its
    // source frame.
    EXPECT_EQ(page.Pixel(lamp.left + 8, lamp.top + 8), pictures.redLamp.GetBitmap().Pixel(origin.x + 8, origin.y + 8));
}

} // namespace
