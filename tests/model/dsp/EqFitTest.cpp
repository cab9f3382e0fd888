/*
 * Checks how a list of filters is turned into the six equalizer bands and back. Text goes through
 * filterlist::Read into eqfit::Fit, which returns the chosen bands, the response they were fitted
 * to, the remaining difference in dB and the filters left out; eqfit::Export and filterlist::Write
 * lead the other way. Bands that came from an export must return unchanged, while foreign filters
 * are judged by how close the resulting response comes, since their values need not be in the
 * bands' tables.
 */
#include "model/dsp/EqFit.h"

#include "model/dsp/EqTables.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using eqfit::BandSet;
using eqfit::BandSetting;

filterlist::FilterList List(const std::string& text)
{
    // A text that cannot be read fails the test with its line and what was expected there, then
    // yields an empty list, so the caller goes on without touching an absent value.
    const auto r = filterlist::Read(text);
    EXPECT_TRUE(r.list) << r.error.line << ": " << r.error.expected;
    return r.list.value_or(filterlist::FilterList{});
}

std::string Text(const BandSetting& b)
{
    // Comparing bands through this text covers all five fields at once and prints them readably on
    // a failure.
    return "type " + std::to_string(b.type) + " gain " + std::to_string(b.gain) + " freq " +
           std::to_string(b.frequency) + " q " + std::to_string(b.q) + (b.on ? " on" : " off");
}

constexpr std::uint8_t k1000Hz = 72;

TEST(EqFitTest, AFilterOneBandHasExactlyComesBackAsThatBand)
{
    // Each band written as its list entry, alone, at either end and between.
    const BandSetting cases[] = {
        {kEqParametric, 12, k1000Hz, 41, true},    {kEqParametric, 27, 30, 10, true},
        {kEqParametric, 7, 110, 58, true},         {kEqLowShelve, 25, 25, 45, true},
        {kEqLowShelve, 9, 50, 45, true},           {kEqHighShelve, 14, 100, 45, true},
        {kEqHighShelve, 30, 120, 45, true},        {kEqLowCut, kNeutralGain, 10, 45, true},
        {kEqHighCut, kNeutralGain, 115, 45, true},
    };
    for (const BandSetting& band : cases) {
        SCOPED_TRACE(Text(band));
        // High shelves and high cuts belong on the last band, low shelves and low cuts on the
        // first. The peak is put on band 2 and must come back there, not on the first free band.
        const int slot = band.type == kEqHighShelve || band.type == kEqHighCut ? 5 : band.type == kEqParametric ? 2 : 0;
        BandSet set{};
        set[static_cast<std::size_t>(slot)] = band;
        // The other bands are written OFF, which an import passes over.
        const filterlist::FilterList list = eqfit::Export(set);
        const auto fit = eqfit::Fit(List(filterlist::Write(list)));
        EXPECT_EQ(Text(fit.bands[static_cast<std::size_t>(slot)]), Text(band));
        EXPECT_LT(fit.rmsDifferenceDb, 0.02);
    }
}

TEST(EqFitTest, APeakLandsOnTheBandOfTheSameResponseNotTheSameQ)
{
    // The bands' peaks are wider than a textbook cut of the same Q and
    // narrower than a boost.
    const auto cut = eqfit::Fit(List("Filter 1: ON PK Fc 1000 Hz Gain -6 dB Q 2.0\n"));
    // The expected Qs agree with scaling by 10^(gain/40): 2.0 * 0.708 = 1.42 for the 6 dB cut and
    // 2.0 * 1.413 = 2.83 for the boost, next to the table's 1.4 and 2.8. Copying the Q as 2.0
    // would give a different curve.
    EXPECT_EQ(eqtables::Q(cut.bands[0].q), 1.4f);
    EXPECT_EQ(cut.bands[0].frequency, k1000Hz);
    EXPECT_EQ(cut.bands[0].gain, kNeutralGain - 6);
    EXPECT_LE(cut.rmsDifferenceDb, 0.05);
    const auto boost = eqfit::Fit(List("Filter 1: ON PK Fc 1000 Hz Gain 6 dB Q 2.0\n"));
    EXPECT_EQ(eqtables::Q(boost.bands[0].q), 2.8f);
}

TEST(EqFitTest, TheSearchBeatsRoundingEachValue)
{
    struct Case {
        const char* name;
        const char* text;
        bool neighbours; // peaks that overlap, where rounding each alone cannot be right
    };
    const Case cases[] = {
        {"off-table peak", "Filter 1: ON PK Fc 1234 Hz Gain -4.4 dB Q 3.3\n", false},
        {"off-table boost and shelf",
         "Filter 1: ON LSC Fc 70 Hz Gain 4.6 dB Q 0.7\nFilter 2: ON PK Fc 3300 Hz Gain 2.5 dB Q 1.7\n", false},
        {"cut and high pass",
         "Filter 1: ON HP Fc 37 Hz\nFilter 2: ON PK Fc 150 Hz Gain -7.7 dB Q 6.3\nFilter 3: ON HS Fc 9000 Hz Gain -2.2 "
         "dB\n",
         false},
        {"two neighbouring cuts",
         "Filter 1: ON PK Fc 100 Hz Gain -6.5 dB Q 4\nFilter 2: ON PK Fc 125 Hz Gain -5.5 dB Q 4\n", true},
        {"a room's modes",
         "Filter 1: ON PK Fc 42 Hz Gain -8.3 dB Q 6.2\nFilter 2: ON PK Fc 51 Hz Gain -5.1 dB Q 5.0\n"
         "Filter 3: ON PK Fc 63 Hz Gain -9.6 dB Q 7.7\nFilter 4: ON PK Fc 88 Hz Gain 3.3 dB Q 3.1\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = List(c.text);
        const auto fit = eqfit::Fit(list);
        // The baseline is measured against the same imported response as the fit, so the two
        // differences can be compared directly.
        const double rounded = eqfit::RmsDifference(eqfit::BandsResponse(eqfit::Rounded(list)), fit.imported);
        EXPECT_LE(fit.rmsDifferenceDb, rounded);
        // A lone filter may already be best when rounded, so equality is allowed there.
        // Overlapping peaks shift each other's sum, and the search must take at least a fifth off
        // the error.
        if (c.neighbours) {
            EXPECT_LT(fit.rmsDifferenceDb, 0.8 * rounded);
        }
        EXPECT_TRUE(fit.leftOut.empty());
    }
}

TEST(EqFitTest, EndsTakeShelvesAndCutsAndTheLargestPeaksAreKept)
{
    // Six peaks are on and four middle bands are free: 6, 5, 4 and 3 dB are kept, 1 and 0.5 dB are
    // dropped. The shelf loses the first band to the high pass, and the NO entry has no band type
    // to go to.
    const auto fit = eqfit::Fit(List("Preamp: -6 dB\n"
                                     "Filter 1: ON PK Fc 100 Hz Gain -1 dB Q 2\n"
                                     "Filter 2: ON PK Fc 200 Hz Gain -6 dB Q 2\n"
                                     "Filter 3: ON PK Fc 400 Hz Gain -5 dB Q 2\n"
                                     "Filter 4: ON HS Fc 8000 Hz Gain -3 dB\n"
                                     "Filter 5: ON PK Fc 800 Hz Gain 4 dB Q 2\n"
                                     "Filter 6: ON PK Fc 1600 Hz Gain -0.5 dB Q 2\n"
                                     "Filter 7: ON HP Fc 40 Hz\n"
                                     "Filter 8: ON PK Fc 3200 Hz Gain 3 dB Q 2\n"
                                     "Filter 9: ON LS Fc 90 Hz Gain 2 dB\n"
                                     "Filter 10: ON NO Fc 60 Hz Q 10\n"
                                     "Filter 11: OFF PK Fc 5000 Hz Gain 9 dB Q 2\n"));
    EXPECT_EQ(fit.bands[0].type, kEqLowCut); // the 40 Hz cut changes more than the small shelf
    EXPECT_EQ(fit.bands[5].type, kEqHighShelve);
    for (int b = 1; b < 5; ++b)
        EXPECT_EQ(fit.bands[static_cast<std::size_t>(b)].type, kEqParametric);
    std::vector<int> left;
    for (const auto& l : fit.leftOut)
        left.push_back(l.number);
    // Filter 11 is missing from this list because it is OFF: it is neither fitted, although its 9
    // dB would make it the largest peak, nor reported as left out.
    EXPECT_EQ(left, (std::vector<int>{1, 6, 9, 10}));
    EXPECT_NE(fit.leftOut[0].filter.find("PK 100 Hz"), std::string::npos);
    EXPECT_GT(fit.largestDifferenceDb, fit.rmsDifferenceDb);

    // A list with a preamp and no filters must switch no band on, and the difference is exactly
    // zero, not merely small.
    const auto empty = eqfit::Fit(List("Preamp: 0 dB\n"));
    for (const BandSetting& b : empty.bands)
        EXPECT_FALSE(b.on);
    EXPECT_EQ(empty.rmsDifferenceDb, 0.0);
}

TEST(EqFitTest, ExportThenImportGivesTheSameBands)
{
    // The order of the bands has to survive as well: in the second set the peaks run through
    // frequency indexes 100, 10, 70, 71 and 127, so a fit that sorted them by frequency would
    // fail.
    const BandSet sets[] = {
        {{{kEqLowShelve, 24, 20, 45, true},
          {kEqParametric, 12, 40, 30, true},
          {kEqParametric, 22, 60, 40, true},
          {kEqParametric, 15, 80, 20, true},
          {kEqParametric, 27, 95, 50, true},
          {kEqHighCut, kNeutralGain, 120, 45, true}}},
        // Peaks out of frequency order, on the end bands too.
        {{{kEqLowCut, kNeutralGain, 5, 45, true},
          {kEqParametric, 8, 100, 5, true},
          {kEqParametric, 29, 10, 60, true},
          {kEqParametric, 17, 70, 35, true},
          {kEqParametric, 19, 71, 36, true},
          {kEqParametric, 6, 127, 0, true}}},
    };
    for (const BandSet& set : sets) {
        const auto back = eqfit::Fit(List(filterlist::Write(eqfit::Export(set))));
        for (std::size_t b = 0; b < set.size(); ++b)
            EXPECT_EQ(Text(back.bands[b]), Text(set[b])) << b;
    }
}

} // namespace
