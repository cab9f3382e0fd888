/*
 * Builds two lookup tables for the equaliser design, one of frequencies on a logarithmic scale and
 * one of falling Q values in ever finer steps. Each table is built on the first call of its
 * accessor and kept; later calls just clamp the index and read.
 */
#include "model/dsp/EqTables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace eqtables {
namespace {

double RoundFrequency(double hz)
{
    if (hz < 1000.0)
        return std::round(hz);
    // The step is one unit in the third significant digit: 12345 Hz has a step of 100 and gives
    // 12300.
    const double step = std::pow(10.0, std::floor(std::log10(hz)) - 2.0);
    return std::round(hz / step) * step;
}

std::array<float, kFrequencyCount> BuildFrequencies()
{
    std::array<float, kFrequencyCount> table{};
    for (int i = 0; i < kFrequencyCount; ++i) {
        const double hz = 20.0 * std::pow(1000.0, static_cast<double>(i) / 127.0);
        table[static_cast<std::size_t>(i)] = static_cast<float>(RoundFrequency(hz));
    }
    return table;
}

// Q in hundredths, so that every entry is the float nearest its decimal value.
int QHundredths(int i)
{
    // The runs join without overlap, the step shrinking as Q falls: 10 gives 1000, 11 gives 950
    // and 60 gives 40.
    if (i <= 10)
        return 2000 - 100 * i;
    if (i <= 20)
        return 950 - 50 * (i - 11);
    if (i <= 35)
        return 480 - 20 * (i - 21);
    if (i <= 45)
        return 190 - 10 * (i - 36);
    if (i <= 55)
        return 95 - 5 * (i - 46);
    return 48 - 2 * (i - 56);
}

std::array<float, kQCount> BuildQs()
{
    std::array<float, kQCount> table{};
    for (int i = 0; i < kQCount; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(QHundredths(i) / 100.0);
    return table;
}

} // namespace

float FrequencyHz(unsigned index)
{
    static const std::array<float, kFrequencyCount> table = BuildFrequencies();
    return table[std::min<std::size_t>(index, kFrequencyCount - 1)];
}

float Q(unsigned index)
{
    static const std::array<float, kQCount> table = BuildQs();
    return table[std::min<std::size_t>(index, kQCount - 1)];
}

} // namespace eqtables
