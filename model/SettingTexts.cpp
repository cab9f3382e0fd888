/*
 * Turns a parameter number and its value into one readable line. The EQ parameters form a block
 * that repeats per band, so they are split by arithmetic first; the others go through a switch.
 * Values and names come from the look-ups in ValueTables, and an unlisted parameter still yields a
 * line with its bare numbers.
 */
#include "model/SettingTexts.h"

#include "model/Parameters.h"
#include "model/ValueTables.h"

#include <cstdio>
#include <string_view>

namespace {

// The tables' texts are padded for right-aligned labels.
std::string Trimmed(std::string_view text)
{
    // Only leading blanks go. A text of nothing but blanks becomes empty, because passing npos to
    // substr would throw.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string Signed(int db)
{
    // Zero carries no sign: 3, 0 and -3 give "+3 dB", "0 dB" and "-3 dB".
    return (db > 0 ? "+" : "") + std::to_string(db) + " dB";
}

constexpr int kBands = 6;
constexpr float kSamplesPerMs = 48.0f;

} // namespace

std::string SettingValueText(int parameter, int value)
{
    char text[96];
    if (parameter >= kParamBandType && parameter < kParamBandType + kParamsPerBand * kBands) {
        // Bands count from 1 for display: the offset divided by kParamsPerBand picks the band and
        // the remainder picks the setting, so the first kParamsPerBand numbers belong to EQ1.
        const int band = (parameter - kParamBandType) / kParamsPerBand + 1;
        std::string shown;
        const char* what = "type";
        switch ((parameter - kParamBandType) % kParamsPerBand) {
        case 0:
            shown = Trimmed(EqTypeText(value));
            break;
        case 1:
            what = "gain";
            shown = Signed(GainDb(value));
            break;
        case 2:
            what = "freq";
            shown = std::to_string(FrequencyHz(value)) + " Hz";
            break;
        default:
            what = "Q";
            std::snprintf(text, sizeof text, "%2.1f", static_cast<double>(QValue(value)));
            shown = text;
            break;
        }
        return "EQ" + std::to_string(band) + ' ' + what + " = " + shown;
    }
    switch (parameter) {
    case kParamCompOn:
        return std::string("MULTICOMP = ") + (value != 0 ? "on" : "off");
    case kParamCompThreshold:
        // The value counts downwards from zero: 12 shows as -12 dB.
        return "MULTICOMP threshold = " + Signed(-value);
    case kParamCompMode:
        return "MULTICOMP mode = " + Trimmed(CompModeText(value));
    case kParamDelayUnit:
        return "DELAY unit = " + Trimmed(DelayUnitText(value));
    case kParamDelay:
        std::snprintf(text, sizeof text, "DELAY = %d samples (%.1f ms)", value,
                      static_cast<double>(static_cast<float>(value) / kSamplesPerMs));
        return text;
    case kParamXoverType:
        return "HI PASS type = " + std::to_string(value);
    case kParamXoverFreq:
        return "HI PASS freq = " + std::to_string(CrossoverFrequencyHz(value)) + " Hz";
    case kParamLevel:
        return "MASTER LEVEL = " + Signed(LevelDb(value));
    case kParamLoudnessMode:
        return "DYN LOUDNESS mode = " + Trimmed(LoudnessModeText(value));
    case kParamReleaseTime:
        return "ANTIFEEDBACK release = " + ReleaseTimeText(value);
    default:
        return "parameter " + std::to_string(parameter) + " = " + std::to_string(value);
    }
}
