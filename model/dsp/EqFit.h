#pragma once

#include "model/dsp/EqModel.h"
#include "model/dsp/FilterList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Between a filter list (the textbook biquads of room-measurement software)
// and the six bands, by response rather than by number: the bands take only
// table values and design their sections their own way, so a copied Q or
// frequency would not give the curve the software designed.
namespace eqfit {

inline constexpr int kBands = CEqModel::kBands;
inline constexpr int kGridPoints = CEqModel::kGridPoints;
using Curve = std::array<double, kGridPoints>;

struct BandSetting {
    std::uint8_t type = kEqParametric;
    std::uint8_t gain = kNeutralGain;
    std::uint8_t frequency = 72;
    std::uint8_t q = 45;
    bool on = false;
    friend bool operator==(const BandSetting&, const BandSetting&) = default;
};
using BandSet = std::array<BandSetting, kBands>;

struct LeftOut {
    int number = 0;     // the filter's number in the list
    std::string filter; // "PK 3000 Hz -2.0 dB Q 1.00"
    std::string reason;
};

struct FitResult {
    BandSet bands{};
    std::vector<LeftOut> leftOut;
    Curve imported{}; // the list's response in dB on the graph's grid
    Curve fitted{};   // the bands' response in dB
    double largestDifferenceDb = 0.0;
    double rmsDifferenceDb = 0.0;
};

// Grid point i's frequency: 20 Hz · 1000^(i/522).
double GridHz(int i);

// The list's ON filters summed, in dB (the preamp aside: the level is no band's).
Curve ListResponse(const filterlist::FilterList& list);
// The bands that are on, summed, in dB, as the graph draws them.
Curve BandsResponse(const BandSet& bands);
// Largest and RMS of a − b over the grid.
double LargestDifference(const Curve& a, const Curve& b);
double RmsDifference(const Curve& a, const Curve& b);

// Each filter onto the band that can be it, then the table settings whose
// summed response is closest to the list's.
FitResult Fit(const filterlist::FilterList& list);
// Parametric bands whose summed response is closest to `wanted` where
// `weight` is above 0, no band's gain index above `maxGain`: one band at a
// time where the difference left is largest, then the neighbourhood search.
BandSet Correct(const Curve& wanted, const Curve& weight, int maxGain);
// The same bands with each value rounded on its own and the Q copied: what
// typing the list in by hand gives.
BandSet Rounded(const filterlist::FilterList& list);

// Each band as the list entry of the same response; a band that is off is
// written OFF, so the list keeps it.
filterlist::FilterList Export(const BandSet& bands);

} // namespace eqfit
