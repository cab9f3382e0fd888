#include "ConsoleHarness.h"
#include "comm/Frames.h"
#include "comm/Messages.h"
#include "model/Parameters.h"

#include <functional>

// What a fast hand on a slow line sends: each value once, the latest in the
// place of one still waiting, and nothing moved across a frame that may set
// the same value otherwise.

namespace {

using E = CEditPanel;
using Bytes = ConsoleHarness::Bytes;
using Frames = std::vector<Bytes>;

constexpr messages::Address kToFirst{0, 0};
constexpr int kFader = E::kIdFirstBandGain + 1;
constexpr std::uint8_t kGainOfBandTwo = 8; // parameter 4 + 4 x band

struct LatestValue : ConsoleHarness {
    // Presses the fader near its top, so the thumb jumps there, then moves it
    // `pixels` down one pixel at a time, `msPerPixel` apart, and lets go; the
    // values it passed, in order.
    std::vector<std::uint8_t> Drag(int pixels, int msPerPixel)
    {
        std::vector<std::uint8_t> values;
        const Rect r = Control(kFader).GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const int y = Edit().GetTop() + r.top + 5;
        const auto note = [&] {
            const auto v = static_cast<std::uint8_t>(Value(kFader));
            if (values.empty() || values.back() != v)
                values.push_back(v);
        };
        console->OnLButtonDown(kMouseLeft, x, y);
        note();
        for (int i = 1; i <= pixels; ++i) {
            timers.Advance(msPerPixel);
            console->OnMouseMove(kMouseLeft, x, y + i);
            note();
        }
        console->OnLButtonUp(0, x, y + pixels);
        return values;
    }
    Bytes Gain(std::uint8_t v) { return messages::SettingsValueSet(kToFirst, kGainOfBandTwo, v); }
    // A reply of any kind ends the wait for the one awaited.
    void Answer() { line.Send(frames::BuildDeviceFrame(Bytes{0, 0, 0x03, 0x01, 0x01, 0x01}, Bytes(8, 0))); }
};

} // namespace

TEST_F(LatestValue, AFaderDraggedPixelByPixelSendsEachValueOnce)
{
    // 200 moves a second, as a quick hand makes them.
    const std::vector<std::uint8_t> values = Drag(40, 5);
    ASSERT_GE(values.size(), 5u);
    Frames expected;
    for (const std::uint8_t v : values)
        expected.push_back(Gain(v));
    EXPECT_EQ(Sent(), expected);
}

TEST_F(LatestValue, AValueWaitingBehindARequestIsReplacedWhereItStands)
{
    const Bytes request = messages::StatusRequest(kToFirst);
    console->Line().Enqueue(request, false);
    timers.Advance(5);
    line.TakeWritten();
    const std::vector<std::uint8_t> values = Drag(24, 1);
    ClickEdit(E::kIdLoudnessMode);
    ASSERT_GE(values.size(), 3u);
    Answer();
    EXPECT_EQ(Sent(), (Frames{Gain(values.back()),
                              messages::SettingsValueSet(kToFirst, kParamLoudnessMode,
                                                         static_cast<std::uint16_t>(Value(E::kIdLoudnessMode)))}));
}

TEST_F(LatestValue, AWholeBlockIsNeverJumpedNorAValueMergedAcrossIt)
{
    console->Line().StopPacing();
    PressFader(kFader, 3);
    const auto top = static_cast<std::uint8_t>(Value(kFader));
    ClickSystem(kIdReset);
    PressFader(kFader, 3);
    console->Line().StartPacing();
    const Frames frames = Sent();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], Gain(top));
    EXPECT_EQ(frames[1][7], 0x12) << "the settings block";
    EXPECT_EQ(frames[2], Gain(top)) << "the block set it back, so the same value goes again";
}

// What may stand between an edit and one that sends the same value again.
struct RepeatCase {
    const char* name;
    std::function<void(LatestValue&)> between;
    bool again;
};

struct RepeatedValue : LatestValue, testing::WithParamInterface<RepeatCase> {
    // Takes the thumb where it is and moves it one pixel down: with four
    // pixels to a value, often an edit that sends the value it had.
    void NudgeDown()
    {
        const auto& fader = dynamic_cast<const CFader&>(Control(kFader));
        const Rect r = fader.GetRect();
        const int x = Edit().GetLeft() + (r.left + r.right) / 2;
        const int y = Edit().GetTop() + r.top + fader.GetThumbPos() + (r.Height() - fader.GetTravel()) / 2;
        console->OnLButtonDown(kMouseLeft, x, y);
        console->OnMouseMove(kMouseLeft, x, y + 1);
        console->OnLButtonUp(0, x, y + 1);
    }
};

TEST_P(RepeatedValue, GoesOutAgainOnlyOnceTheLoudspeakerMayHoldAnother)
{
    // The thumb's centre at the press: one pixel below the top, 29.75.
    PressFader(kFader, 12);
    ASSERT_EQ(Value(kFader), 29.75f);
    ASSERT_EQ(Sent(), (Frames{Gain(29)}));
    GetParam().between(*this);
    Sent();
    NudgeDown();
    ASSERT_EQ(Value(kFader), 29.5f);
    EXPECT_EQ(Sent().size(), GetParam().again ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Between, RepeatedValue,
    testing::Values(RepeatCase{"Nothing", [](LatestValue&) {}, false},
                    RepeatCase{"AnotherControlsValue", [](LatestValue& test) { test.ClickEdit(E::kIdLoudnessMode); },
                               false},
                    RepeatCase{"LinkSwitchedOnAndOff",
                               [](LatestValue& test) {
                                   test.ClickSystem(kIdLink);
                                   test.ClickSystem(kIdLink);
                               },
                               true},
                    RepeatCase{"APresetChosen", [](LatestValue& test) { test.ClickEdit(E::kIdUser); }, true}),
    [](const testing::TestParamInfo<RepeatCase>& c) { return std::string(c.param.name); });
