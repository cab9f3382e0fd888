/*
 * Follows a measurement from text to sorted points, onto the fixed frequency grid and into fitted
 * equaliser bands. The room is synthesised from a known filter list, so the shape the fit has to
 * undo is known exactly.
 */
#include "model/dsp/Measurement.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// A room as a measurement program would write it: its level, a +9 dB mode at
// 63 Hz (Q 5) and a -6 dB dip at 2.5 kHz, with phase and comment lines.
std::string RoomMeasurement()
{
    const auto modes =
        filterlist::Read("Filter 1: ON PK Fc 63 Hz Gain 9 dB Q 5\nFilter 2: ON PK Fc 2500 Hz Gain -6 dB Q 2\n");
    std::string text = "* Measurement data measured by a microphone\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
    const eqfit::Curve room = eqfit::ListResponse(*modes.list);
    // Steps by two, so the text holds half the grid's points and OnGrid has to supply the levels
    // in between.
    for (int i = 0; i < eqfit::kGridPoints; i += 2) {
        char line[64];
        std::snprintf(line, sizeof line, "%.3f\t%.3f\t%.1f\n", eqfit::GridHz(i),
                      82.0 + room[static_cast<std::size_t>(i)], -30.0);
        text += line;
    }
    return text;
}

TEST(MeasurementTest, ReadsTheColumnsAndPassesOverCommentsAndHeaders)
{
    // The 1000 Hz row stands before the 40 Hz one to exercise the sorting, and uses commas and CR
    // LF to exercise the separators.
    const auto r = measurement::Read("* comment\n# another\n; and a third\nFreq SPL Phase\n20 70.5 -10\n"
                                     "1000,80.0,5\r\n40 71 0\n");
    ASSERT_TRUE(r.expected.empty()) << r.errorLine << r.expected;
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[1].hz, 40.0) << "sorted by frequency";
    EXPECT_EQ(r.points[2].db, 80.0);
    const eqfit::Curve grid = measurement::OnGrid(r.points);
    EXPECT_DOUBLE_EQ(grid[0], 70.5);
    EXPECT_DOUBLE_EQ(grid[522], 80.0);

    const auto bad = measurement::Read("20 70\n30 loud\n");
    EXPECT_EQ(bad.errorLine, 2);
    EXPECT_EQ(bad.expected, "a frequency above 0 Hz and a level in dB");
}

TEST(MeasurementTest, ARoomFittedToFlatEndsWithinOneAndAHalfDecibels)
{
    const auto r = measurement::Read(RoomMeasurement());
    ASSERT_TRUE(r.expected.empty()) << r.errorLine << r.expected;
    const eqfit::Curve measured = measurement::OnGrid(r.points);

    measurement::Target flat;
    flat.lowHz = 30.0;
    flat.highHz = 16000.0;
    flat.boostLimitDb = 6.0;
    const measurement::Correction boosted = measurement::FitToTarget(measured, flat);
    EXPECT_LE(boosted.rmsErrorDb, 1.5);

    // With no boost allowed the dip at 2.5 kHz cannot be filled, so enabled bands must stay at or
    // below neutral gain and the permitted error grows from 1.5 to 3 dB.
    flat.boostLimitDb = 0.0;
    const measurement::Correction cuts = measurement::FitToTarget(measured, flat);
    // Guards against an empty pass: with all bands off, the check inside the loop would never run.
    bool cut = false;
    for (const eqfit::BandSetting& b : cuts.bands) {
        if (b.on) {
            EXPECT_LE(b.gain, kNeutralGain);
            cut = cut || b.gain < kNeutralGain;
        }
    }
    EXPECT_TRUE(cut) << "the mode is cut";
    EXPECT_LE(cuts.rmsErrorDb, 3.0);
}

} // namespace
