#pragma once

#include "model/Parameters.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Tables that turn stored values into shown values and texts. An index out
// of its table's range (records from files are taken unchecked) is clamped
// to the nearest entry.

constexpr int kFrequencyCount = 128;
constexpr int kQCount = 61;
constexpr int kLevelCount = 55;
constexpr int kLevelMaxIndex = kLevelCount - 1;
constexpr int kEqTypeCount = 5;
constexpr int kCompModeCount = 4;
constexpr int kDelayUnitCount = 3;
constexpr int kXoverFreqBase = 80;

// EQ band frequency in whole hertz: 20 * 1000^(i/127), to the nearest hertz
// below 1 kHz and to three significant digits above.
int FrequencyHz(int index);
const std::array<int, kFrequencyCount>& FrequencyTable();

float QValue(int index);

// Gain index to dB.
constexpr int GainDb(int index)
{
    return index - kNeutralGain;
}

// Master level attenuation index to dB (0 down to -120) and its four-wide text.
int LevelDb(int index);
std::string LevelText(int index);

std::string_view EqTypeText(int type);
std::string_view BandOnText(int on);
std::string_view MasterEqText(int eqBypass);
std::string_view CompModeText(int mode);
std::string_view LoudnessModeText(int loudnessMode);
std::string_view SwitchText(int on);

float CompressorRatio(int compMode);

// Delay units: 0 ms, 1 metres, 2 feet.
std::string_view DelayUnitText(int unit);
int DelayMaxShown(int unit);
float SamplesPerShownUnit(int unit);
float ShownUnitsPerSample(int unit);
int DelayShownFromStored(std::uint16_t delay, int unit);
std::uint16_t DelayStoredFromShown(int shown, int unit);

// Feedback remover release time: 0 -> 1 -> 10 -> 30 -> 60 -> 0 minutes.
int NextReleaseTime(int minutes);
std::string ReleaseTimeText(int minutes);

// The TEMP lamp for a status reading: 0 green, 1 yellow, 2 red. Model 1
// reads on a scale of its own.
enum TemperatureLampColour : int { kTemperatureGreen = 0, kTemperatureYellow = 1, kTemperatureRed = 2 };
int TemperatureLamp(int reading, int model);

// The model's name by the code its identify reply gave, after the cabinet
// its icon shows ("15\" SUB"); codes outside 0..7 have none.
std::string_view ModelName(int model);

// The release an identity reply's version bytes give ("1.02"); empty
// when the loudspeaker has not told it.
std::string ReleaseText(const std::array<std::uint8_t, 4>& version);

constexpr int CrossoverFrequencyHz(int index)
{
    return index + kXoverFreqBase;
}

// The level fader has 0 dB at its top.
constexpr int LevelFaderValue(int level)
{
    return kLevelMaxIndex - level;
}

constexpr int LevelFromFader(int faderValue)
{
    return kLevelMaxIndex - faderValue;
}

constexpr int CompThresholdControlValue(int compThreshold)
{
    return -compThreshold;
}
