// A/B compare's two sets: every byte of the settings record and every
// processing switch goes with its set.
#include "model/EditHistory.h"

#include <gtest/gtest.h>

namespace {

// A record whose settings byte `at` (or, past the settings, switch
// at - 44) differs from the default one.
LoudspeakerData WithField(std::size_t at)
{
    LoudspeakerData data;
    if (at < LoudspeakerSettings::kSize) {
        auto bytes = data.settings.Bytes();
        bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ 0x05);
        data.settings = LoudspeakerSettings::Read(bytes);
        return data;
    }
    std::uint8_t* switches[] = {&data.info.highPassOn, &data.info.loudnessOn, &data.info.feedbackOn};
    *switches[at - LoudspeakerSettings::kSize] = 1;
    return data;
}

TEST(CompareSets, EveryFieldOfTheSetGoesWithItThroughASwap)
{
    constexpr std::size_t kFields = LoudspeakerSettings::kSize + 3;
    for (std::size_t at = 0; at < kFields; ++at) {
        LoudspeakerData live;
        live.info.SetName("Left");
        live.info.group = 4;
        live.info.preset = 2;
        const LoudspeakerData a = live;
        CCompareSets sets;
        sets.Reset(3, live);
        // B starts as a copy of A, the switches included.
        EXPECT_EQ(sets.OtherSet(3), CompareSet::Of(a)) << at;

        sets.Swap(3, live);
        ASSERT_TRUE(sets.HearingB(3));
        EXPECT_EQ(live, a) << "B heard, unchanged: " << at;
        // An edit made while B is heard changes that field of B only.
        LoudspeakerData b = WithField(at);
        b.info.name = a.info.name;
        b.info.group = a.info.group;
        b.info.preset = a.info.preset;
        ASSERT_NE(CompareSet::Of(b), CompareSet::Of(a)) << at;
        live = b;

        sets.Swap(3, live);
        EXPECT_FALSE(sets.HearingB(3));
        EXPECT_EQ(live, a) << "A is back whole: " << at;
        EXPECT_EQ(sets.OtherSet(3), CompareSet::Of(b)) << at;
        sets.Swap(3, live);
        EXPECT_EQ(live, b) << "B is back whole: " << at;
    }
}

TEST(CompareSets, NameGroupAndPresetStayTheLoudspeakers)
{
    LoudspeakerData live;
    CCompareSets sets;
    sets.Reset(0, live);
    sets.Swap(0, live);
    live.info.SetName("Renamed");
    live.info.group = 7;
    live.info.preset = 3;
    const LoudspeakerData renamed = live;
    sets.Swap(0, live);
    EXPECT_EQ(live.info, renamed.info);
}

} // namespace
