/*
 * Checks the crossover's filter designs by their frequency response and, where the exact form
 * matters, by their coefficients. A test sets type and frequency for one direction, calls the
 * matching Compute method and then reads two cascaded sections; the setters come first because the
 * sections are read as the result of the compute step. CascadeDb turns such a pair into a gain at
 * one frequency, so most designs are judged by what they do to a signal. A direction that is off
 * must yield two neutral sections.
 */
#include "model/dsp/Crossover.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// |H| in dB of the two cascaded sections at frequency hz (48 kHz).
double CascadeDb(const CCrossover::Sections& sections, double hz)
{
    // This is z^-1 on the unit circle. At 24000 Hz the angle is -pi, so z1 is -1, the highest
    // frequency 48 kHz sampling can represent.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 48000.0);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (const FilterSection& s : sections) {
        const std::complex<double> num = double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2;
        // The feedback coefficients are stored with their signs turned, hence the subtraction;
        // adding them here would evaluate a different filter.
        const std::complex<double> den = 1.0 - double(s.a1) * z1 - double(s.a2) * z2;
        h *= num / den;
    }
    return 20.0 * std::log10(std::abs(h));
}

const CCrossover::Sections kOff{kNeutralSection, kNeutralSection};

// At the corner a Butterworth design has half the power, 10 * log10(0.5) = -3.01 dB; a
// Linkwitz-Riley design is two equal halves of -3.01 dB each, hence -6.02. Four octaves away, a 24
// dB slope must give about -96 dB.
TEST(Crossover, EachSlopeHasItsCornerGainAndFlatPassband)
{
    const struct {
        std::uint8_t type;
        double cornerDb;
        double slopeDbPerOctave;
    } rows[] = {{0, -3.01, 6}, {1, -3.01, 12}, {2, -3.01, 18}, {3, -3.01, 24}, {4, -6.02, 12}, {5, -6.02, 24}};
    for (const auto& row : rows) {
        for (float fc : {80.0f, 110.0f, 140.0f}) {
            CCrossover x;
            x.SetLowPass(row.type, fc);
            x.SetHighPass(row.type, fc);
            x.ComputeLowPass();
            x.ComputeHighPass();
            const auto& lp = x.LowPassSections();
            const auto& hp = x.HighPassSections();
            EXPECT_NEAR(CascadeDb(lp, fc), row.cornerDb, 0.05) << int(row.type) << " " << fc;
            EXPECT_NEAR(CascadeDb(hp, fc), row.cornerDb, 0.05) << int(row.type) << " " << fc;
            EXPECT_NEAR(CascadeDb(lp, 0.0), 0.0, 0.01) << int(row.type);
            EXPECT_NEAR(CascadeDb(hp, 24000.0), 0.0, 0.01) << int(row.type);
            // Four octaves into the stop band the asymptotic slope holds.
            EXPECT_NEAR(CascadeDb(lp, fc * 16.0), -4.0 * row.slopeDbPerOctave, 1.0) << int(row.type);
            EXPECT_NEAR(CascadeDb(hp, fc / 16.0), -4.0 * row.slopeDbPerOctave, 1.0) << int(row.type);
        }
    }
}

TEST(Crossover, ResonantHighPassPeaksWithQOf1point9)
{
    CCrossover x;
    x.SetHighPass(CCrossover::kResonant12, 100.0f);
    x.ComputeHighPass();
    const auto& hp = x.HighPassSections();
    EXPECT_EQ(hp[1], kNeutralSection);
    // A second-order high-pass has a gain equal to its Q at the corner frequency, here 20 *
    // log10(1.9) = 5.58 dB.
    EXPECT_NEAR(CascadeDb(hp, 100.0), 20.0 * std::log10(1.9), 0.05);
    EXPECT_NEAR(CascadeDb(hp, 24000.0), 0.0, 0.01);
}

TEST(Crossover, FirstOrderHighPassAt80Hz)
{
    CCrossover x;
    x.SetHighPass(CCrossover::kFirstOrder, 80.0f);
    x.ComputeHighPass();
    // The bilinear transform with the corner pre-warped by tan gives k = 0.005236, so b0 is about
    // 0.99479 and a1 about 0.98958. With b1 = -b0 the gain at 0 Hz is zero.
    const double k = std::tan(std::numbers::pi * 80.0 / 48000.0);
    EXPECT_NEAR(k, 0.0052360, 1e-7);
    const FilterSection& s = x.HighPassSections()[1];
    // A first-order design occupies the second section and leaves the first neutral, the reverse
    // of the resonant one.
    EXPECT_EQ(x.HighPassSections()[0], kNeutralSection);
    EXPECT_NEAR(s.b0, 1.0 / (1.0 + k), 1e-6);
    EXPECT_EQ(s.b1, -s.b0);
    EXPECT_EQ(s.b2, 0.0f);
    EXPECT_EQ(s.a2, 0.0f);
    EXPECT_NEAR(s.a1, (1.0 - k) / (1.0 + k), 1e-6);
}

TEST(Crossover, LinkwitzRileyRepeatsItsFirstSection)
{
    for (std::uint8_t type : {CCrossover::kLinkwitzRiley12, CCrossover::kLinkwitzRiley24}) {
        CCrossover x;
        x.SetHighPass(type, 95.0f);
        x.SetLowPass(type, 95.0f);
        x.ComputeHighPass();
        x.ComputeLowPass();
        EXPECT_EQ(x.HighPassSections()[0], x.HighPassSections()[1]) << int(type);
        EXPECT_EQ(x.LowPassSections()[0], x.LowPassSections()[1]) << int(type);
        // Two neutral sections would also be equal, so this rules out a design that was never
        // made.
        EXPECT_NE(x.HighPassSections()[0], kNeutralSection) << int(type);
    }
}

TEST(Crossover, TypesWithoutADesignSwitchTheFilterOff)
{
    // Besides unknown types, the last three rows pair a valid type with a frequency that cannot be
    // designed for: zero, half the sample rate, and NaN, which fails every ordered comparison.
    const struct {
        bool lowPass;
        std::uint8_t type;
        float fc;
    } rows[] = {{false, 7, 80.0f},  {false, 8, 80.0f}, {false, 255, 80.0f},  {true, 6, 80.0f}, {true, 7, 80.0f},
                {true, 200, 80.0f}, {true, 1, 0.0f},   {false, 1, 24000.0f}, {false, 1, NAN}};
    for (const auto& row : rows) {
        CCrossover x;
        // Start from a designed set so that stale coefficients would show.
        x.SetLowPass(CCrossover::kButterworth24, 120.0f);
        x.SetHighPass(CCrossover::kButterworth24, 120.0f);
        x.ComputeLowPass();
        x.ComputeHighPass();
        if (row.lowPass) {
            x.SetLowPass(row.type, row.fc);
            x.ComputeLowPass();
            EXPECT_EQ(x.LowPassSections(), kOff) << int(row.type) << " " << row.fc;
        } else {
            x.SetHighPass(row.type, row.fc);
            x.ComputeHighPass();
            EXPECT_EQ(x.HighPassSections(), kOff) << int(row.type) << " " << row.fc;
        }
    }
}

TEST(Crossover, EachDirectionLeavesTheOtherAlone)
{
    CCrossover x;
    x.SetLowPass(CCrossover::kButterworth18, 130.0f);
    x.ComputeLowPass();
    x.SetHighPass(CCrossover::kButterworth24, 90.0f);
    x.ComputeHighPass();
    // Copies, so that later computing cannot change the values compared against.
    const CCrossover::Sections low = x.LowPassSections();
    const CCrossover::Sections high = x.HighPassSections();

    x.SetHighPass(CCrossover::kOff, 140.0f);
    x.ComputeHighPass();
    EXPECT_EQ(x.LowPassSections(), low);
    EXPECT_EQ(x.LowPassType(), CCrossover::kButterworth18);
    EXPECT_EQ(x.LowPassFrequency(), 130.0f);

    // Restores the high-pass settings that produced the copy in high; from here on the low-pass is
    // the one that changes.
    x.SetHighPass(CCrossover::kButterworth24, 90.0f);
    x.ComputeHighPass();
    x.SetLowPass(CCrossover::kFirstOrder, 80.0f);
    x.ComputeLowPass();
    EXPECT_EQ(x.HighPassSections(), high);
}

TEST(Crossover, CoefficientsAreSentSectionBySectionInStorageOrder)
{
    const CCrossover::Sections sections{FilterSection{1, 2, 3, 4, 5}, FilterSection{6, 7, 8, 9, 10}};
    const std::array<float, 10> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(CCrossover::Coefficients(sections), expected);
}

} // namespace
