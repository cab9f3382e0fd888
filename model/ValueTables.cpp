/*
 * Converts stored settings and status readings into the numbers and words shown, and shown delays
 * back into samples. Lookups go through one clamping helper, so a stray index yields the nearest
 * end of its table. Frequencies come from a table computed on first use, while levels are worked
 * out by formula. Nothing here changes after that first computation.
 */
#include "model/ValueTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Returns a reference into the table, so it must only be given tables that outlive the call. A
// negative index gives the first entry, one past the end the last.
template <typename T, std::size_t N> const T& Entry(const std::array<T, N>& table, int index)
{
    const int last = static_cast<int>(N) - 1;
    return table[static_cast<std::size_t>(std::clamp(index, 0, last))];
}

std::array<int, kFrequencyCount> MakeFrequencyTable()
{
    std::array<int, kFrequencyCount> table{};
    for (int i = 0; i < kFrequencyCount; ++i) {
        const double f = 20.0 * std::pow(1000.0, i / 127.0);
        if (f < 1000.0) {
            table[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(f));
            continue;
        }
        // The unit is the place value of the third significant digit: 10 from 1 kHz, 100 from 10
        // kHz. Index 72 computes to about 1004.2 Hz and is stored as 1000; index 71, just below
        // the switch, keeps its whole hertz, 951.
        const double unit = std::pow(10.0, std::floor(std::log10(f)) - 2.0);
        table[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(std::round(f / unit) * unit));
    }
    return table;
}

// Falling from 20 to 0.4 in steps that narrow as Q gets smaller.
constexpr std::array<float, kQCount> kQTable{
    20.0f, 19.0f, 18.0f, 17.0f, 16.0f, 15.0f, 14.0f, 13.0f, 12.0f, 11.0f, 10.0f, // 0..10
    9.5f,  9.0f,  8.5f,  8.0f,  7.5f,  7.0f,  6.5f,  6.0f,  5.5f,  5.0f,         // 11..20
    4.8f,  4.6f,  4.4f,  4.2f,  4.0f,  3.8f,  3.6f,  3.4f,  3.2f,  3.0f,         // 21..30
    2.8f,  2.6f,  2.4f,  2.2f,  2.0f,                                            // 31..35
    1.9f,  1.8f,  1.7f,  1.6f,  1.5f,  1.4f,  1.3f,  1.2f,  1.1f,  1.0f,         // 36..45
    0.95f, 0.90f, 0.85f, 0.80f, 0.75f, 0.70f, 0.65f, 0.60f, 0.55f, 0.50f,        // 46..55
    0.48f, 0.46f, 0.44f, 0.42f, 0.40f,                                           // 56..60
};

constexpr std::array<std::string_view, kEqTypeCount> kEqTypeTexts{"   low cut", " low shelve", " parametric",
                                                                  "high shelve", "  high cut"};
constexpr std::array<std::string_view, 2> kBandOnTexts{"off", " on"};
// Indexed by the bypass flag, not by an on flag, so 0 reads "on".
constexpr std::array<std::string_view, 2> kMasterEqTexts{"    on", "bypass"};
constexpr std::array<std::string_view, kCompModeCount> kCompModeTexts{"   off", "  soft", "normal", "  hard"};
constexpr std::array<float, kCompModeCount> kCompressorRatios{1.0f, 2.0f, 6.0f, 20.0f};

constexpr std::array<std::string_view, kDelayUnitCount> kDelayUnitTexts{"  ms", "  mt", "feet"};
constexpr std::array<int, kDelayUnitCount> kDelayMaxShown{720, 250, 820};
// 48 kHz; 347 m/s for sound in air; a foot is 0.3048 m.
constexpr std::array<float, kDelayUnitCount> kSamplesPerShownUnit{48.0f, 138.3285369873047f, 42.16253662109375f};
// Rounded reciprocals of the factors above. A change to one table needs the matching change in the
// other, or a shown delay will no longer survive being stored and read back.
constexpr std::array<float, kDelayUnitCount> kShownUnitsPerSample{0.02083333395421505f, 0.007229166571050882f,
                                                                  0.023717738687992096f};

// Order matters: the button's next value is the neighbour to the right.
constexpr std::array<int, 5> kReleaseCycle{0, 1, 10, 30, 60};

} // namespace

const std::array<int, kFrequencyCount>& FrequencyTable()
{
    // Built once, on the first call; later calls return the same array, so the reference stays
    // valid.
    static const std::array<int, kFrequencyCount> table = MakeFrequencyTable();
    return table;
}

int FrequencyHz(int index)
{
    return Entry(FrequencyTable(), index);
}

float QValue(int index)
{
    return Entry(kQTable, index);
}

// The step widens from 1 dB to 2, 4 and then 8 as the level falls. Each range starts one of its
// own steps below the end of the previous one: index 30 is -30 and 31 is -32, 39 is -48 and 40 is
// -52, 51 is -96 and 52 is -104. The last index, 54, gives -120.
int LevelDb(int index)
{
    const int i = std::clamp(index, 0, kLevelMaxIndex);
    if (i <= 30)
        return -i;
    if (i <= 39)
        return -32 - 2 * (i - 31);
    if (i <= 51)
        return -52 - 4 * (i - 40);
    return -104 - 8 * (i - 52);
}

std::string LevelText(int index)
{
    // The longest text is "-120", so eight characters leave room for the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%4d", LevelDb(index));
    return text;
}

std::string_view EqTypeText(int type)
{
    return Entry(kEqTypeTexts, type);
}

std::string_view BandOnText(int on)
{
    return Entry(kBandOnTexts, on);
}

std::string_view MasterEqText(int eqBypass)
{
    return Entry(kMasterEqTexts, eqBypass);
}

std::string_view CompModeText(int mode)
{
    return Entry(kCompModeTexts, mode);
}

std::string_view LoudnessModeText(int loudnessMode)
{
    // Shares the compressor's words, shifted by one: -1 reads "off", 0 "soft", 1 "normal" and 2
    // "hard".
    return Entry(kCompModeTexts, loudnessMode + 1);
}

std::string_view SwitchText(int on)
{
    return on != 0 ? "enabled" : "disabled";
}

float CompressorRatio(int compMode)
{
    return Entry(kCompressorRatios, compMode);
}

std::string_view DelayUnitText(int unit)
{
    return Entry(kDelayUnitTexts, unit);
}

// The three limits are nearly the same delay: 720 ms is 34560 samples, 250 metres 34582 and 820
// feet 34573, all within the 16 bits of a stored delay.
int DelayMaxShown(int unit)
{
    return Entry(kDelayMaxShown, unit);
}

float SamplesPerShownUnit(int unit)
{
    return Entry(kSamplesPerShownUnit, unit);
}

float ShownUnitsPerSample(int unit)
{
    return Entry(kShownUnitsPerSample, unit);
}

int DelayShownFromStored(std::uint16_t delay, int unit)
{
    // Adding 0.5 before truncating rounds to the nearest unit, as the delay is never negative.
    // 1383 samples are 28.8 ms and show as 29; storing 29 again gives 1392, so writing back a
    // shown value can move the delay.
    const double shown = std::trunc(delay * static_cast<double>(ShownUnitsPerSample(unit)) + 0.5);
    return static_cast<int>(shown) & 0xFFFF;
}

std::uint16_t DelayStoredFromShown(int shown, int unit)
{
    // Shown values come from a clamped control; anything else is kept in range.
    const double samples = std::trunc(std::max(shown, 0) * static_cast<double>(SamplesPerShownUnit(unit)) + 0.5);
    // Capped before the cast, since converting a double beyond the 16-bit range is undefined.
    // Negative input has already become 0.
    return static_cast<std::uint16_t>(std::min(samples, 65535.0));
}

int NextReleaseTime(int minutes)
{
    const auto it = std::find(kReleaseCycle.begin(), kReleaseCycle.end(), minutes);
    // A time that isn't in the cycle, such as 5, restarts at 0 just as the last entry, 60, does.
    if (it == kReleaseCycle.end() || it + 1 == kReleaseCycle.end())
        return kReleaseCycle.front();
    return *(it + 1);
}

std::string ReleaseTimeText(int minutes)
{
    if (minutes == 0)
        return "INF.";
    return std::to_string(minutes) + " min";
}

// Lower readings are the worse ones: the lamp goes from green through yellow to red as the reading
// falls. A reading of 50 is red for model 1 but green for the others. Each threshold belongs to
// the better colour, so 26 is already yellow and 37 already green outside model 1.
int TemperatureLamp(int reading, int model)
{
    constexpr int kOwnScaleModel = 1;
    const bool ownScale = model == kOwnScaleModel;
    const int yellowFrom = ownScale ? 62 : 26;
    const int greenFrom = ownScale ? 77 : 37;
    if (reading < yellowFrom)
        return kTemperatureRed;
    return reading < greenFrom ? kTemperatureYellow : kTemperatureGreen;
}

std::string ReleaseText(const std::array<std::uint8_t, 4>& version)
{
    // All four bytes must be zero to count as not told, although only the first two are printed;
    // 0, 0, 1, 0 gives "0.00".
    if (std::all_of(version.begin(), version.end(), [](std::uint8_t b) { return b == 0; }))
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", version[0], version[1]);
    return text;
}

std::string ShownReleaseText(const std::array<std::uint8_t, 4>& version)
{
    const std::string release = ReleaseText(version);
    return release.empty() ? kDataSheetRelease : release;
}

std::string ModelName(int model)
{
    // Models 0 and 3 share the compact top's cabinet.
    static constexpr const char* kNames[] = {"T10", "T12", "T15", "T10", "S12", "S15", "S18", "2\u00d718"};
    if (model < 0 || model >= static_cast<int>(std::size(kNames)))
        return {};
    return kNames[model];
}
