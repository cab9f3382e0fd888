/*
 * Checks the equaliser model by numbers: its frequency grid, the response of each filter type, the
 * marker positions and the weighted sum of six bands. SetBand takes table indexes and sets
 * coefficients, marker and Q; ComputeBandResponse then refreshes the 523 response points, and
 * SetBandEnabled sets the band's weight in SummedResponse. The filter shape tests go through
 * Design, which does the first two steps on band 0. Responses count two units to the decibel, so
 * +12 dB reads as 24.
 */
#include "panels/EqModel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kLast = CEqModel::kGridPoints - 1;
constexpr int k1000Hz = 72;
constexpr int kQ1 = 45;
constexpr int kColumn1000Hz = 296;

class EqModelTest : public ::testing::Test {
protected:
    // The model is large (six responses of 523 points): keep it off the stack.
    std::unique_ptr<CEqModel> model = std::make_unique<CEqModel>();

    // The span looks into the model's own points for band 0, so the next Design call overwrites
    // what an earlier one returned; copy the values to compare two designs.
    std::span<const float, CEqModel::kGridPoints> Design(std::uint8_t type, std::uint8_t gain, std::uint8_t freq,
                                                         std::uint8_t q = 25)
    {
        model->SetBand(0, type, gain, freq, q);
        model->ComputeBandResponse(0);
        return model->Response(0);
    }
};

TEST_F(EqModelTest, GridSpansThreeDecadesFrom20Hz)
{
    const double twoPi = 6.283185307179586;
    // Point i lies at 20 * 10^(i / 174) Hz: 348 gives 2000 and the last, 522, gives 20000.
    // GridOmega is in radians per sample at 48000 samples a second, hence the conversion below.
    const struct {
        int i;
        double hz;
    } rows[] = {{0, 20.0}, {174, 200.0}, {348, 2000.0}, {kLast, 20000.0}};
    for (const auto& r : rows)
        EXPECT_NEAR(model->GridOmega(r.i) * 48000.0 / twoPi, r.hz, r.hz * 1e-6) << r.i;
}

TEST_F(EqModelTest, UnityGainIsFlatForShelvesAndParametric)
{
    // The two cut types are left out because they are not flat even at unity gain.
    const std::uint8_t types[] = {CEqModel::kLowShelve, CEqModel::kParametric, CEqModel::kHighShelve};
    const std::uint8_t freqs[] = {0, k1000Hz, 127};
    for (std::uint8_t type : types) {
        for (std::uint8_t freq : freqs) {
            const auto r = Design(type, CEqModel::kUnityGainIndex, freq, 60);
            for (int i = 0; i < CEqModel::kGridPoints; ++i)
                ASSERT_NEAR(r[static_cast<std::size_t>(i)], 0.0f, 1e-4f)
                    << "type " << int(type) << " freq " << int(freq) << " i " << i;
        }
    }
}

TEST_F(EqModelTest, ParametricPeaksAndDipsAtItsFrequency)
{
    const struct {
        std::uint8_t gain;
        float extreme;
    } rows[] = {{30, 24.0f}, {6, -24.0f}};
    for (const auto& row : rows) {
        const auto r = Design(CEqModel::kParametric, row.gain, k1000Hz, kQ1);
        const auto extreme =
            row.extreme > 0 ? std::max_element(r.begin(), r.end()) : std::min_element(r.begin(), r.end());
        // No grid point falls exactly on 1000 Hz. Column 296, at about 1005 Hz, is the nearest, so
        // the value at the peak is checked with a tolerance.
        EXPECT_EQ(extreme - r.begin(), kColumn1000Hz) << int(row.gain);
        EXPECT_NEAR(*extreme, row.extreme, 0.05f) << int(row.gain);
        EXPECT_LT(std::fabs(r[0]), 0.05f);
        EXPECT_LT(std::fabs(r[kLast]), 0.05f);
        EXPECT_EQ(model->Marker(0).x, 288);
    }
}

TEST_F(EqModelTest, NarrowerQGivesNarrowerPeak)
{
    const auto r = Design(CEqModel::kParametric, 30, k1000Hz, kQ1);
    const std::vector<float> wide(r.begin(), r.end());
    const auto narrow = Design(CEqModel::kParametric, 30, k1000Hz, 10);
    EXPECT_NEAR(narrow[kColumn1000Hz], wide[kColumn1000Hz], 0.1f);
    // Sixty columns below the peak is about 454 Hz. A lower Q index means a narrower peak, so
    // index 10 must have fallen further there than index 45.
    EXPECT_LT(narrow[kColumn1000Hz - 60], wide[kColumn1000Hz - 60] - 3.0f);
}

TEST_F(EqModelTest, CutsAreMinusSixDecibelsAtTheirFrequencyAndMirrorEachOther)
{
    const struct {
        std::uint8_t type;
        // The two ends swap between the rows, so one set of checks covers both filters. A response
        // of -12 is -6 dB, and below -100 means more than 50 dB down.
        int passEnd;
        int stopEnd;
    } rows[] = {{CEqModel::kLowCut, kLast, 0}, {CEqModel::kHighCut, 0, kLast}};
    for (const auto& row : rows) {
        const auto r = Design(row.type, CEqModel::kUnityGainIndex, k1000Hz);
        EXPECT_NEAR(r[kColumn1000Hz], -12.0f, 0.3f) << int(row.type);
        EXPECT_NEAR(r[static_cast<std::size_t>(row.passEnd)], 0.0f, 0.05f) << int(row.type);
        EXPECT_LT(r[static_cast<std::size_t>(row.stopEnd)], -100.0f) << int(row.type);
    }
}

TEST_F(EqModelTest, ShelvesReachTheirGainAtTheirEnd)
{
    const struct {
        std::uint8_t type;
        std::uint8_t gain;
        // The shelf reaches its full gain at this end of the grid, 24 units for gain 30, and the
        // opposite end stays near zero.
        int shelfEnd;
        int flatEnd;
        float shelf;
    } rows[] = {{CEqModel::kLowShelve, 30, 0, kLast, 24.0f},
                {CEqModel::kLowShelve, 6, 0, kLast, -24.0f},
                {CEqModel::kHighShelve, 30, kLast, 0, 24.0f},
                {CEqModel::kHighShelve, 6, kLast, 0, -24.0f}};
    for (const auto& row : rows) {
        const auto r = Design(row.type, row.gain, k1000Hz);
        EXPECT_NEAR(r[static_cast<std::size_t>(row.shelfEnd)], row.shelf, 0.5f) << int(row.type) << int(row.gain);
        EXPECT_NEAR(r[static_cast<std::size_t>(row.flatEnd)], 0.0f, 0.5f) << int(row.type) << int(row.gain);
    }
}

TEST_F(EqModelTest, MarkerFollowsFrequencyAndGainIndex)
{
    const struct {
        std::uint8_t type;
        std::uint8_t gain;
        std::uint8_t freq;
        // Top left corner of a 14-pixel square: x = -7 centres it on column 0 and 515 on column
        // 522. Each gain step is 4 rows from 55 at gain 18, so gain 30 gives 55 - 48 = 7 and gain
        // 6 gives 103. The filter type plays no part.
        Point marker;
    } rows[] = {
        {CEqModel::kParametric, 18, 0, {-7, 55}},
        {CEqModel::kParametric, 18, 127, {515, 55}},
        {CEqModel::kParametric, 30, k1000Hz, {288, 7}},
        {CEqModel::kParametric, 6, k1000Hz, {288, 103}},
        {CEqModel::kLowCut, 30, 8, {26, 7}},
        {CEqModel::kHighCut, 6, 115, {465, 103}},
        {CEqModel::kLowShelve, 18, 8, {26, 55}},
        {CEqModel::kParametric, 18, 30, {116, 55}},
        {CEqModel::kParametric, 18, 51, {202, 55}},
        {CEqModel::kParametric, 18, 93, {375, 55}},
        {CEqModel::kHighShelve, 18, 115, {465, 55}},
    };
    for (const auto& row : rows) {
        model->SetBand(3, row.type, row.gain, row.freq, 25);
        EXPECT_EQ(model->Marker(3), row.marker) << int(row.type) << " " << int(row.gain) << " " << int(row.freq);
    }
}

TEST_F(EqModelTest, UnknownTypeKeepsCoefficientsButMovesMarkerAndQ)
{
    model->SetBand(2, CEqModel::kParametric, 30, k1000Hz, kQ1);
    const CEqModel::Coefficients before = model->BandCoefficients(2);
    for (std::uint8_t type : {std::uint8_t{5}, std::uint8_t{255}}) {
        // An unknown type makes a partial update: the filter stays as designed for gain 30, while
        // marker and Q follow the new indexes.
        model->SetBand(2, type, 6, 0, 7);
        EXPECT_EQ(model->BandCoefficients(2), before);
        EXPECT_EQ(model->Marker(2), (Point{-7, 103}));
        EXPECT_EQ(model->QIndex(2), 7);
    }
}

TEST_F(EqModelTest, IndexesPastTheTablesReadTheLastEntry)
{
    CEqModel reference;
    // The last table entries are gain 30, frequency 127 and Q 60; an index of 255 must read the
    // same ones.
    reference.SetBand(1, CEqModel::kParametric, 30, 127, 60);
    model->SetBand(1, CEqModel::kParametric, 255, 255, 255);
    EXPECT_EQ(model->BandCoefficients(1), reference.BandCoefficients(1));
    EXPECT_EQ(model->Marker(1), reference.Marker(1));
    EXPECT_EQ(model->QIndex(1), 60);
    model->ComputeBandResponse(1);
    for (float v : model->Response(1))
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(EqModelTest, BandOutsideTheSixIsIgnored)
{
    model->SetBand(0, CEqModel::kParametric, 30, k1000Hz, kQ1);
    model->ComputeBandResponse(0);
    model->SetBandEnabled(0, 1);
    const CEqModel::Coefficients before = model->BandCoefficients(0);
    // Bands are 0 to 5, so 6 is the first one outside. None of these three calls may disturb band
    // 0.
    model->SetBand(6, CEqModel::kLowCut, 6, 0, 0);
    model->ComputeBandResponse(200);
    model->SetBandEnabled(6, 0);
    EXPECT_EQ(model->BandCoefficients(0), before);
    EXPECT_EQ(model->BandEnabled(0), 1);
    EXPECT_NEAR(model->SummedResponse(kColumn1000Hz), 24.0, 0.05);
}

TEST_F(EqModelTest, SumWeighsEachBandByItsOnFlag)
{
    EXPECT_EQ(model->SummedResponse(kColumn1000Hz), 0.0);
    for (std::uint8_t band = 0; band < CEqModel::kBands; ++band) {
        // The bands share one design, so the sum is the response of a single band times the total
        // of the flags.
        model->SetBand(band, CEqModel::kParametric, 24, k1000Hz, kQ1);
        model->ComputeBandResponse(band);
    }
    const double one = model->Response(0)[kColumn1000Hz];
    const struct {
        // The flag is a multiplier, not a yes or no: a 2 counts its band twice.
        std::int32_t on[CEqModel::kBands];
        double factor;
    } rows[] = {{{0, 0, 0, 0, 0, 0}, 0.0},
                {{1, 0, 0, 0, 0, 0}, 1.0},
                {{1, 1, 0, 1, 0, 1}, 4.0},
                {{1, 1, 1, 1, 1, 1}, 6.0},
                {{2, 0, 0, 0, 0, 0}, 2.0}};
    for (const auto& row : rows) {
        for (std::uint8_t band = 0; band < CEqModel::kBands; ++band)
            model->SetBandEnabled(band, row.on[band]);
        EXPECT_NEAR(model->SummedResponse(kColumn1000Hz), row.factor * one, 1e-4) << row.factor;
    }
}

TEST_F(EqModelTest, ResponseIsRecomputedOnlyOnRequest)
{
    const auto r = Design(CEqModel::kParametric, 30, k1000Hz, kQ1);
    // Kept as a number, since r shows the model's current points and changes with the recompute
    // below.
    const float peak = r[kColumn1000Hz];
    model->SetBand(0, CEqModel::kParametric, 6, k1000Hz, kQ1);
    EXPECT_EQ(model->Response(0)[kColumn1000Hz], peak);
    model->ComputeBandResponse(0);
    EXPECT_NEAR(model->Response(0)[kColumn1000Hz], -peak, 0.05f);
}

} // namespace
