/*
 * Checks the equalizer model from band settings to the drawn curve. SetBand takes table indexes
 * and updates a band's coefficients, marker and Q index; ComputeBandResponse then evaluates the
 * coefficients over the frequency grid, and SummedResponse adds the stored responses weighted by
 * the on flags. These steps are separate, so a response stays as it was until it is computed
 * again. The first tests look at shapes and limits, the last ones hold the coefficients and
 * responses to the exact bit. Response values are twice the usual decibels, because 20 * log10 is
 * applied to the squared magnitude.
 */
#include "model/dsp/EqModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The grid has 523 points, so the last index is 522, three decades of 174 steps each.
constexpr int kLast = CEqModel::kGridPoints - 1;
constexpr int k1000Hz = 72;
constexpr int kQ1 = 45;
// The grid column nearest to 1000 Hz: 174 * log10(1000 / 20) = 295.62, rounded to 296, which
// itself lies at about 1005 Hz.
constexpr int kColumn1000Hz = 296;

class EqModelTest : public ::testing::Test {
protected:
    // The model is large (six responses of 523 points): keep it off the stack.
    std::unique_ptr<CEqModel> model = std::make_unique<CEqModel>();

    // Designs on band 0 and returns a view that owns no values. A test that compares two designs
    // has to copy the first before it calls this again.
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
    const struct {
        int i;
        double hz;
    } rows[] = {{0, 20.0}, {174, 200.0}, {348, 2000.0}, {kLast, 20000.0}};
    // GridOmega is in radians per sample, so multiplying by 48000 and dividing by 2 pi gives Hz.
    // Point 174 is one decade above 20 Hz, hence 200 Hz.
    for (const auto& r : rows)
        EXPECT_NEAR(model->GridOmega(r.i) * 48000.0 / twoPi, r.hz, r.hz * 1e-6) << r.i;
}

TEST_F(EqModelTest, UnityGainIsFlatForShelvesAndParametric)
{
    const std::uint8_t types[] = {CEqModel::kLowShelve, CEqModel::kParametric, CEqModel::kHighShelve};
    const std::uint8_t freqs[] = {0, k1000Hz, 127};
    for (std::uint8_t type : types) {
        for (std::uint8_t freq : freqs) {
            const auto r = Design(type, CEqModel::kUnityGainIndex, freq, 60);
            // ASSERT stops at the first bad point, which keeps one wrong design from printing
            // hundreds of failures.
            for (int i = 0; i < CEqModel::kGridPoints; ++i)
                ASSERT_NEAR(r[static_cast<std::size_t>(i)], 0.0f, 1e-4f)
                    << "type " << int(type) << " freq " << int(freq) << " i " << i;
        }
    }
}

TEST_F(EqModelTest, ParametricPeaksAndDipsAtItsFrequency)
{
    // Index 30 is twelve steps above the unity index 18. The peak is 12 dB in amplitude and
    // therefore reads 24 in the response; index 6 mirrors it.
    const struct {
        std::uint8_t gain;
        float extreme;
    } rows[] = {{30, 24.0f}, {6, -24.0f}};
    for (const auto& row : rows) {
        const auto r = Design(CEqModel::kParametric, row.gain, k1000Hz, kQ1);
        const auto extreme =
            row.extreme > 0 ? std::max_element(r.begin(), r.end()) : std::min_element(r.begin(), r.end());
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
    // Copied because the next Design writes band 0 again, and both curves are needed below.
    const std::vector<float> wide(r.begin(), r.end());
    // A smaller Q index means a higher Q, so index 10 is narrower than index 45.
    const auto narrow = Design(CEqModel::kParametric, 30, k1000Hz, 10);
    EXPECT_NEAR(narrow[kColumn1000Hz], wide[kColumn1000Hz], 0.1f);
    // Sixty columns below the peak is a factor of 10^(60 / 174) = 2.2 in frequency, about 454 Hz.
    // On this flank the narrow peak has already fallen well below the wide one, while the tops
    // still agree.
    EXPECT_LT(narrow[kColumn1000Hz - 60], wide[kColumn1000Hz - 60] - 3.0f);
}

TEST_F(EqModelTest, CutsAreMinusSixDecibelsAtTheirFrequencyAndMirrorEachOther)
{
    const struct {
        std::uint8_t type;
        int passEnd;
        int stopEnd;
    } rows[] = {{CEqModel::kLowCut, kLast, 0}, {CEqModel::kHighCut, 0, kLast}};
    for (const auto& row : rows) {
        const auto r = Design(row.type, CEqModel::kUnityGainIndex, k1000Hz);
        // The -6 dB of the cut reads as -12 on the doubled scale. The tolerance also covers the
        // column being at 1005 Hz, slightly off the cut's own frequency.
        EXPECT_NEAR(r[kColumn1000Hz], -12.0f, 0.3f) << int(row.type);
        EXPECT_NEAR(r[static_cast<std::size_t>(row.passEnd)], 0.0f, 0.05f) << int(row.type);
        EXPECT_LT(r[static_cast<std::size_t>(row.stopEnd)], -100.0f) << int(row.type);
    }
}

TEST_F(EqModelTest, ShelvesReachTheirGainAtTheirEnd)
{
    // A low shelf acts at the 20 Hz end and must be flat at 20 kHz, a high shelf the other way
    // round. Checking both ends catches a swap of the two types.
    const struct {
        std::uint8_t type;
        std::uint8_t gain;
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

// Markers are ready after SetBand alone, with no response computed. The height is 55 - 4 * (gain
// index - 18), so index 30 gives 7 and index 6 gives 103, and this holds for the cuts too.
// Horizontally a marker sits seven below the grid column: the ends are 0 - 7 = -7 and 522 - 7 =
// 515, and 1000 Hz gives 295.62 - 7 = 288.62, cut to 288.
TEST_F(EqModelTest, MarkerFollowsFrequencyAndGainIndex)
{
    const struct {
        std::uint8_t type;
        std::uint8_t gain;
        std::uint8_t freq;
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
    // Types 0 to 4 are designed; 5 is the first value beyond them and 255 the largest possible.
    for (std::uint8_t type : {std::uint8_t{5}, std::uint8_t{255}}) {
        model->SetBand(2, type, 6, 0, 7);
        // The old filter stays in force, yet the marker and the Q index below already follow the
        // new arguments.
        EXPECT_EQ(model->BandCoefficients(2), before);
        EXPECT_EQ(model->Marker(2), (Point{-7, 103}));
        EXPECT_EQ(model->QIndex(2), 7);
    }
}

TEST_F(EqModelTest, IndexesPastTheTablesReadTheLastEntry)
{
    CEqModel reference;
    // The last valid indexes are 30 for gain, 127 for frequency and 60 for Q. Each 255 has to act
    // as its own table's end, so the two models must agree exactly.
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
    // Six is the first band number past the end. Neither these calls nor the one with 200 may
    // spill into the state of band 0, which is set up and switched on above.
    model->SetBand(6, CEqModel::kLowCut, 6, 0, 0);
    model->ComputeBandResponse(200);
    model->SetBandEnabled(6, 0);
    EXPECT_EQ(model->BandCoefficients(0), before);
    EXPECT_EQ(model->BandEnabled(0), 1);
    // The sum is still band 0's full peak, so switching off band 6 has cleared no valid flag.
    EXPECT_NEAR(model->SummedResponse(kColumn1000Hz), 24.0, 0.05);
}

TEST_F(EqModelTest, SumWeighsEachBandByItsOnFlag)
{
    // A new model sums to exactly zero before any band is set or computed.
    EXPECT_EQ(model->SummedResponse(kColumn1000Hz), 0.0);
    for (std::uint8_t band = 0; band < CEqModel::kBands; ++band) {
        model->SetBand(band, CEqModel::kParametric, 24, k1000Hz, kQ1);
        model->ComputeBandResponse(band);
    }
    // All six bands have the same settings, so this one value times the sum of the flags is the
    // expected total.
    const double one = model->Response(0)[kColumn1000Hz];
    const struct {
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
    // Taken by value, since r is a view and would show the new curve after the second computation.
    const float peak = r[kColumn1000Hz];
    model->SetBand(0, CEqModel::kParametric, 6, k1000Hz, kQ1);
    // SetBand has already replaced the coefficients, but the stored curve is still that of gain
    // index 30.
    EXPECT_EQ(model->Response(0)[kColumn1000Hz], peak);
    model->ComputeBandResponse(0);
    // Gain indexes 30 and 6 lie twelve steps on either side of unity, so the new curve has the
    // opposite sign at the peak.
    EXPECT_NEAR(model->Response(0)[kColumn1000Hz], -peak, 0.05f);
}

// What the editor has always shown and sent for these bands: each
// band's coefficients and an FNV-1a hash over the bits of its 523 response
// values. Any change of the design or of the response, however small,
// changes these.
struct DesignedBand {
    std::uint8_t type, gain, freq, q;
    // The initializers run a1, a2, b0, b1, b2, with the feedback pair first.
    CEqModel::Coefficients c;
    std::uint64_t responseHash;
};
// Hexadecimal floats state the binary value exactly, with no decimal rounding in between. The last
// row uses indexes past the tables: its a1 and a2 equal those of the row with frequency 127 and Q
// 60, because the gain of a parametric band changes b0 and b2 but not the feedback side.
const DesignedBand kDesignedBands[] = {
    {0,
     18,
     10,
     25,
     {0x1.fdb9f2p+0f, -0x1.fb767ap-1f, 0x1.fdba96p-1f, -0x1.fdba96p+0f, 0x1.fdba96p-1f},
     0x031126e63c2c0830ull},
    {0,
     18,
     127,
     0,
     {-0x1.279a74p+0f, -0x1.555554p-2f, 0x1.6dd70ap-5f, -0x1.6dd70ap-4f, 0x1.6dd70ap-5f},
     0x809c0b51943af141ull},
    {1, 30, 0, 25, {0x1.fea94ep-1f, 0.0f, 0x1.00ff64p+0f, -0x1.fcaa7ep-1f, 0.0f}, 0x352f0742ba40adbbull},
    {1, 6, 64, 60, {0x1.d630a8p-1f, 0.0f, 0x1.f0589cp-1f, -0x1.e5d80cp-1f, 0.0f}, 0x3e66d6bbbed37cb9ull},
    {2,
     30,
     72,
     45,
     {0x1.dd4316p+0f, -0x1.c2c2bap-1f, 0x1.2da3c2p+0f, -0x1.dd4316p+0f, 0x1.677b2cp-1f},
     0x4e6bff1a02f900cfull},
    {2,
     0,
     72,
     0,
     {0x1.fa0a9p+0f, -0x1.fcd0d4p-1f, 0x1.fe9bbap-1f, -0x1.fa0a9p+0f, 0x1.fe351ap-1f},
     0xaf939068d8413dedull},
    {2,
     6,
     127,
     60,
     {-0x1.0021eep+0f, -0x1.3e0d12p-3f, 0x1.5e1306p-1f, 0x1.0021eep+0f, 0x1.e2e07cp-2f},
     0x54bcc1be59fb1b2dull},
    {2,
     24,
     0,
     10,
     {0x1.ffef2cp+0f, -0x1.ffdf3cp-1f, 0x1.000826p+0f, -0x1.ffef2cp+0f, 0x1.ffceecp-1f},
     0xef1699f56c1bc5f6ull},
    {2,
     19,
     40,
     25,
     {0x1.fe758ep+0f, -0x1.fd307cp-1f, 0x1.0015f2p+0f, -0x1.fe758ep+0f, 0x1.fd0494p-1f},
     0x55f7c26d7cb460d4ull},
    {3, 0, 115, 25, {0x1.ae81c2p-4f, 0.0f, 0x1.08b58cp-1f, 0x1.82f47ap-2f, 0.0f}, 0x470d44ed99576dedull},
    {3, 30, 127, 25, {-0x1.279a74p-1f, 0.0f, 0x1.a14602p+0f, -0x1.af196p-5f, 0.0f}, 0xb7430b1f01785463ull},
    {4,
     18,
     100,
     25,
     {0x1.0cf2d2p+0f, -0x1.1a8d4ep-2f, 0x1.cd840cp-5f, 0x1.cd840cp-4f, 0x1.cd840cp-5f},
     0xdb9deb85707a1f0bull},
    {4,
     18,
     0,
     25,
     {0x1.fea94ep+0f, -0x1.fd5382p-1f, 0x1.cac014p-20f, 0x1.cac014p-19f, 0x1.cac014p-20f},
     0xc52c7f04297cce3aull},
    {2,
     200,
     200,
     200,
     {-0x1.0021eep+0f, -0x1.3e0d12p-3f, 0x1.2128dp+1f, 0x1.0021eep+0f, -0x1.1a9p+0f},
     0x02c0e92dc6800d71ull},
};

std::uint64_t HashOfBits(std::span<const float, CEqModel::kGridPoints> values)
{
    // The start value and the order of the xor and the multiplication are part of the recorded
    // hashes; changing either would invalidate the whole table.
    std::uint64_t h = 1469598103934665603ull;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            // Taking the bytes from the low end by shifting makes the hash independent of the
            // machine's byte order.
            h ^= (bits >> (8 * k)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

TEST_F(EqModelTest, DesignAndResponseAreBitForBitWhatTheyHaveAlwaysBeen)
{
    for (const DesignedBand& b : kDesignedBands) {
        const auto r = Design(b.type, b.gain, b.freq, b.q);
        const CEqModel::Coefficients& c = model->BandCoefficients(0);
        const auto what = ::testing::Message()
                          << int(b.type) << " " << int(b.gain) << " " << int(b.freq) << " " << int(b.q);
        using Bits = std::array<std::uint32_t, 5>;
        // Comparing bits is stricter than comparing floats: 0.0 and -0.0 are equal as numbers but
        // differ here. The cast compiles only while the coefficients occupy exactly five 32-bit
        // values.
        EXPECT_EQ(std::bit_cast<Bits>(c), std::bit_cast<Bits>(b.c)) << what;
        EXPECT_EQ(HashOfBits(r), b.responseHash) << what;
    }
}

// The response of every type at every frequency index, against the plain
// library logarithm of the squared magnitude ratio it has always been.
TEST_F(EqModelTest, ResponseEqualsTheLibraryLogarithmAtEveryPoint)
{
    for (std::uint8_t type = CEqModel::kLowCut; type <= CEqModel::kHighCut; ++type) {
        // Takes every third frequency index from 0 to 126 and derives gain and Q from it, so both
        // vary as well and stay inside their tables: index 72 gives gain 72 % 31 = 10 and Q 72 %
        // 61 = 11.
        for (unsigned freq = 0; freq < 128; freq += 3) {
            const auto gain = static_cast<std::uint8_t>(freq % 31);
            const auto r = Design(type, gain, static_cast<std::uint8_t>(freq), static_cast<std::uint8_t>(freq % 61));
            const CEqModel::Coefficients& c = model->BandCoefficients(0);
            const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
            for (int i = 0; i < CEqModel::kGridPoints; ++i) {
                const double w = model->GridOmega(i), w2 = 2.0 * w;
                // Sine and cosine are rounded to float and widened again before use. The
                // comparison is to the last bit, so leaving out this rounding could change the
                // expected value.
                const double cs = static_cast<float>(std::cos(w)), sn = static_cast<float>(std::sin(w));
                const double cs2 = static_cast<float>(std::cos(w2)), sn2 = static_cast<float>(std::sin(w2));
                // Real and imaginary parts with z^-1 = cos(w) - j * sin(w). The denominator is 1 -
                // a1 * z^-1 - a2 * z^-2, which is why its sine terms come out positive.
                const double nre = b0 + b1 * cs + b2 * cs2, nim = -b1 * sn - b2 * sn2;
                const double dre = 1.0 - a1 * cs - a2 * cs2, dim = a1 * sn + a2 * sn2;
                const auto expected =
                    static_cast<float>(20.0 * std::log10((nre * nre + nim * nim) / (dre * dre + dim * dim)));
                ASSERT_EQ(std::bit_cast<std::uint32_t>(r[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint32_t>(expected))
                    << "type " << int(type) << " freq " << freq << " i " << i;
            }
        }
    }
}

} // namespace
