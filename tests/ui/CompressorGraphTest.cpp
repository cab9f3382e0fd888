/*
 * Checks the compressor curve as numbers and as a drawn line. A threshold and a ratio go through
 * CCompressorGraph, which yields 73 points, one for each pixel column; y grows downwards. The 72
 * steps span 18 dB, a quarter of a dB each.
 */
#include "ui/CompressorGraph.h"

#include "ui/CompressorCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<Point> Points(float thresholdDb, float ratio)
{
    CCompressorGraph graph;
    graph.SetCurve(thresholdDb, ratio);
    return graph.CurvePoints();
}

TEST(CompressorCurve, InputLevelsSpanTheTop18Db)
{
    const auto levels = compressor_curve::InputLevels();
    EXPECT_NEAR(20.0 * std::log10(levels[0]), -18.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(levels[36]), -9.0, 1e-4);
    EXPECT_FLOAT_EQ(levels[72], 1.0f);
}

TEST(CompressorCurve, PointsForThresholdAndRatio)
{
    struct Case {
        float threshold;
        float ratio;
        std::vector<int> at0_24_48_72;
    };
    // With -12 dB and ratio 2 the threshold lies at column (18 - 12) * 4 = 24. Up to there y falls
    // by 24 in 24 columns, 49 to 25; beyond it by only 24 in 48, 25 to 1.
    const std::vector<Case> cases{
        {-6.0f, 4.0f, {61, 37, 12, 6}},
        {-12.0f, 2.0f, {49, 25, 11, 1}},
    };
    for (const Case& c : cases) {
        const auto p = Points(c.threshold, c.ratio);
        ASSERT_EQ(p.size(), 73u);
        EXPECT_EQ((std::vector<int>{p[0].y, p[24].y, p[48].y, p[72].y}), c.at0_24_48_72)
            << c.threshold << " dB, ratio " << c.ratio;
    }
    const auto p = Points(-9.0f, 2.0f);
    EXPECT_EQ(p.front().y, 55);
    EXPECT_EQ(p.back().y, 0);
}

TEST(CompressorCurve, NoCompressionGivesTheDiagonal)
{
    struct Case {
        float threshold;
        float ratio;
    };
    // A threshold of 0 dB is the top of the input range, so no level exceeds it; ratio 0 counts as
    // no compression.
    for (const Case c : std::vector<Case>{{-9.0f, 1.0f}, {-18.0f, 1.0f}, {0.0f, 2.0f}, {0.0f, 4.0f}, {-6.0f, 0.0f}}) {
        const auto p = Points(c.threshold, c.ratio);
        for (int i = 0; i < 73; ++i) {
            ASSERT_EQ(p[static_cast<std::size_t>(i)].x, i);
            ASSERT_EQ(p[static_cast<std::size_t>(i)].y, 72 - i) << c.threshold << " " << c.ratio << " @" << i;
        }
    }
}

TEST(CompressorCurve, NonsenseSettingsStayFinite)
{
    for (const float ratio : {-1.0f, NAN, INFINITY, 1e-30f}) {
        for (const float y : compressor_curve::CurveY(compressor_curve::InputLevels(), -12.0f, ratio))
            ASSERT_TRUE(std::isfinite(y)) << ratio;
    }
    for (const float y : compressor_curve::CurveY(compressor_curve::InputLevels(), NAN, 2.0f))
        ASSERT_TRUE(std::isfinite(y));
}

TEST(CompressorGraph, LineIsAddedOntoTheBackgroundWithinTheClip)
{
    CCompressorGraph graph;
    graph.Create(nullptr, Rect::FromSize(10, 10, 73, 73), 0, Rgb(200, 200, 200), 66);
    // The channels are combined by OR: 30 | 200 = 222, where overwriting would give 200 and a sum
    // 230.
    const Colour ground = Rgb(20, 30, 40);
    Bitmap b(100, 100, ground);
    DrawContext dc(b);
    // The clip ends after control column 39, so column 5 is drawn and column 60 is not.
    graph.Draw(dc, Rect::FromSize(10, 10, 40, 73)); // left part only
    // The diagonal: (i, 72 - i) in control coordinates.
    EXPECT_EQ(b.Pixel(10 + 5, 10 + 67), ground | Rgb(200, 200, 200));
    EXPECT_EQ(b.Pixel(10 + 5, 10 + 30), ground);
    EXPECT_EQ(b.Pixel(10 + 60, 10 + 12), ground); // outside the clip
}

} // namespace
