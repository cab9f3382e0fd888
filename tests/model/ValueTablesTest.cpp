/*
 * Checks the tables and conversions that turn stored numbers into shown values and texts. Rows of
 * the frequency, Q and level tables are picked at the ends and at telling places between, and
 * loops add that frequencies rise and Q values fall from index to index. An index out of range is
 * expected to give the nearest end. Delays are converted both ways in three units.
 */
#include "model/ValueTables.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTables, FrequencyTableTellingRows)
{
    const std::pair<int, int> rows[] = {{0, 20},    {1, 21},    {8, 31},    {30, 102},    {51, 320},    {57, 444},
                                        {72, 1000}, {73, 1060}, {93, 3150}, {115, 10400}, {126, 18900}, {127, 20000}};
    for (const auto& [index, hz] : rows)
        EXPECT_EQ(FrequencyHz(index), hz) << index;
}

TEST(ValueTables, FrequencyTableRisesAndKeepsThreeDigitsFromOneKilohertz)
{
    const auto& table = FrequencyTable();
    for (int i = 1; i < kFrequencyCount; ++i) {
        const int f = table[static_cast<std::size_t>(i)];
        EXPECT_GT(f, table[static_cast<std::size_t>(i - 1)]) << i;
        // Three digits mean multiples of 10 from 1000 Hz and multiples of 100 from 10000 Hz, so
        // 1060 and 10400 pass.
        const int unit = f >= 10000 ? 100 : f >= 1000 ? 10 : 1;
        EXPECT_EQ(f % unit, 0) << i;
    }
}

TEST(ValueTables, QTableSteps)
{
    // The step size shrinks on the way down: 0.5 after 10.0, 0.2 after 5.0, 0.1 after 2.0, 0.05
    // after 1.0 and 0.02 after 0.5. Most rows sit at these changes.
    const std::pair<int, float> rows[] = {{0, 20.0f}, {10, 10.0f}, {11, 9.5f}, {20, 5.0f}, {21, 4.8f},
                                          {25, 4.0f}, {35, 2.0f},  {36, 1.9f}, {45, 1.0f}, {46, 0.95f},
                                          {55, 0.5f}, {56, 0.48f}, {60, 0.4f}};
    for (const auto& [index, q] : rows)
        EXPECT_FLOAT_EQ(QValue(index), q) << index;
    for (int i = 1; i < kQCount; ++i)
        EXPECT_LT(QValue(i), QValue(i - 1)) << i;
}

TEST(ValueTables, LevelTable)
{
    // The step grows from 1 dB to 2 after -30, to 4 after -48 and to 8 after -96. The texts are
    // padded to four characters.
    const std::pair<int, const char*> rows[] = {{0, "   0"},  {1, "  -1"},  {9, "  -9"},  {10, " -10"},
                                                {30, " -30"}, {31, " -32"}, {39, " -48"}, {40, " -52"},
                                                {51, " -96"}, {52, "-104"}, {53, "-112"}, {54, "-120"}};
    for (const auto& [index, text] : rows)
        EXPECT_EQ(LevelText(index), text) << index;
    // The fader runs against the index: index 0, the loudest, is fader value 54.
    EXPECT_EQ(LevelFaderValue(0), 54);
    EXPECT_EQ(LevelFromFader(LevelFaderValue(17)), 17);
}

TEST(ValueTables, OutOfRangeIndicesAreClamped)
{
    EXPECT_EQ(LevelText(200), "-120");
    EXPECT_EQ(FrequencyHz(255), 20000);
    EXPECT_EQ(FrequencyHz(-1), 20);
    EXPECT_FLOAT_EQ(QValue(99), 0.4f);
    EXPECT_EQ(EqTypeText(9), "  high cut");
    EXPECT_EQ(DelayUnitText(7), "feet");
}

TEST(ValueTables, Texts)
{
    EXPECT_EQ(EqTypeText(0), "   low cut");
    EXPECT_EQ(EqTypeText(1), " low shelve");
    EXPECT_EQ(EqTypeText(2), " parametric");
    EXPECT_EQ(EqTypeText(3), "high shelve");
    EXPECT_EQ(BandOnText(0), "off");
    EXPECT_EQ(BandOnText(1), " on");
    EXPECT_EQ(MasterEqText(0), "    on");
    EXPECT_EQ(MasterEqText(1), "bypass");
    EXPECT_EQ(CompModeText(0), "   off");
    EXPECT_EQ(CompModeText(3), "  hard");
    EXPECT_EQ(LoudnessModeText(0), "  soft");
    EXPECT_EQ(LoudnessModeText(1), "normal");
    EXPECT_EQ(SwitchText(1), "enabled");
    EXPECT_EQ(SwitchText(0), "disabled");
    EXPECT_EQ(DelayUnitText(0), "  ms");
    EXPECT_EQ(DelayUnitText(1), "  mt");
    EXPECT_EQ(ReleaseTimeText(0), "INF.");
    EXPECT_EQ(ReleaseTimeText(30), "30 min");
    EXPECT_FLOAT_EQ(CompressorRatio(2), 6.0f);
    EXPECT_EQ(CrossoverFrequencyHz(60), 140);
    EXPECT_EQ(GainDb(6), -12);
}

TEST(ValueTables, DelayConversions)
{
    // A millisecond is 48 stored steps and a metre about 138.3285, so 720 ms gives 34560 and 10 m
    // gives 1383.285, stored as 1383. Going back, 1383 / 138.3285 is just under 10, so the shown
    // value has to be rounded, not cut off.
    EXPECT_EQ(DelayStoredFromShown(10, 1), 1383);
    EXPECT_EQ(DelayShownFromStored(1383, 1), 10);
    EXPECT_EQ(DelayStoredFromShown(720, 0), 34560);
    EXPECT_EQ(DelayShownFromStored(65535, 0), 1365);
    EXPECT_EQ(DelayStoredFromShown(820, 2), 34573);
    EXPECT_EQ(DelayShownFromStored(34573, 2), 820);
    EXPECT_EQ(DelayStoredFromShown(250, 1), 34582);
    EXPECT_EQ(DelayStoredFromShown(5000, 1), 65535); // never wraps
    EXPECT_EQ(DelayMaxShown(2), 820);
}

TEST(ValueTables, DelayShownValuesSurviveTheRoundTrip)
{
    for (int unit = 0; unit < kDelayUnitCount; ++unit) {
        for (int shown = 0; shown <= DelayMaxShown(unit); ++shown)
            ASSERT_EQ(DelayShownFromStored(DelayStoredFromShown(shown, unit), unit), shown) << unit;
    }
}

TEST(ValueTables, ReleaseTimeCycle)
{
    // 5 is not a value of the cycle, and such a value restarts it at 0.
    const std::pair<int, int> rows[] = {{0, 1}, {1, 10}, {10, 30}, {30, 60}, {60, 0}, {5, 0}};
    for (const auto& [from, to] : rows)
        EXPECT_EQ(NextReleaseTime(from), to) << from;
}

} // namespace
