#include "ConsoleHarness.h"
#include "comm/Messages.h"
#include "panels/EditPanel.h"

// The edit page as a person sees it: what an edit does to the pixels on the
// screen, not only to the controls.

namespace {

using E = CEditPanel;

// The graph's window on the edit panel, and its 0 dB row.
constexpr Rect kGraph{55, 30, 578, 175};

struct EditPageScreen : ConsoleHarness {
    // The topmost curve pixel of graph column `column`, in panel rows, or -1.
    // The curve is white OR-ed over the dark grid, so it is the only pixel
    // with every channel bright.
    int CurveTop(int column)
    {
        const int x = Edit().GetLeft() + kGraph.left + column;
        for (int y = kGraph.top; y < kGraph.bottom; ++y) {
            const Colour c = host.Screen().Pixel(x, Edit().GetTop() + y);
            if (RedOf(c) > 200 && GreenOf(c) > 200 && BlueOf(c) > 200)
                return y;
        }
        return -1;
    }
};

} // namespace

TEST_F(EditPageScreen, StartsWithLoudspeakerZerosDefaultsOnShow)
{
    host.PaintAll();
    // Flat curve on the 0 dB line at both ends and in the middle.
    for (int column : {0, 296, 521})
        EXPECT_EQ(CurveTop(column), 102) << column;
    EXPECT_EQ(Value(E::kIdGroup), 0.0f);
    EXPECT_EQ(Value(E::kIdGroupDisplay), 0.0f);
    EXPECT_EQ(Value(E::kIdFirstBandGain + 3), 18.0f);
}

TEST_F(EditPageScreen, BandFourGainAtTheTopRaisesTwelveDecibelsAtOneKilohertz)
{
    host.PaintAll();
    PressFader(E::kIdFirstBandGain + 3, 0); // the top of the fader's slot
    EXPECT_EQ(Value(E::kIdFirstBandGain + 3), Control(E::kIdFirstBandGain + 3).GetMaximum());

    // 12 dB at 4 pixels per dB above row 102; the ends stay on 0 dB.
    EXPECT_NEAR(CurveTop(296), 102 - 48, 1);
    EXPECT_EQ(CurveTop(0), 102);
    EXPECT_EQ(CurveTop(521), 102); // a polyline leaves its last point out
    // The edit went to the loudspeaker too: band 4's gain is parameter 16.
    const auto top = static_cast<std::uint16_t>(Value(E::kIdFirstBandGain + 3));
    EXPECT_EQ(Sent(), (std::vector<Bytes>{messages::SettingsValueSet({0, 0}, 16, top)}));
}
