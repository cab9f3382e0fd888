#pragma once

// How the line protocol numbers the values of one loudspeaker.

constexpr int kMaxLoudspeakers = 16;

// Settings parameters: the byte positions of the settings payload.
enum SettingsParameter : int {
    kParamCompOn = 0,
    kParamCompThreshold = 1,
    kParamCompMode = 2,
    kParamBandType = 3, // + 4k for band k
    kParamBandGain = 4, // + 4k
    kParamBandFreq = 5, // + 4k
    kParamBandQ = 6,    // + 4k
    kParamDelayUnit = 27,
    kParamDelay = 28, // fills payload bytes 28..30
    kParamXoverType = 31,
    kParamXoverFreq = 32,
    kParamLevel = 33,
    kParamLoudnessMode = 34,
    kParamReleaseTime = 35,
};

constexpr int kParamsPerBand = 4;

constexpr int BandParameter(SettingsParameter first, int band)
{
    return first + kParamsPerBand * band;
}

// Information values: byte positions of the information payload.
enum InfoValue : int {
    kInfoGroup = 17,
    kInfoHighPassOn = 20,
    kInfoLoudnessOn = 21,
    kInfoFeedbackOn = 22,
    kInfoPreset = 23,
};

// Models from this code on have a low-pass crossover; the ones below a
// high-pass one.
constexpr int kFirstLowPassModel = 4;

constexpr bool HasLowPassCrossover(int model)
{
    return model >= kFirstLowPassModel;
}

// The band types, as the settings record and the line number them.
enum EqType : int {
    kEqLowCut = 0,
    kEqLowShelve = 1,
    kEqParametric = 2,
    kEqHighShelve = 3,
    kEqHighCut = 4,
};

// A band's gain index: one step a dB, kNeutralGain is 0 dB, and an edit
// takes it from -12 to +12 dB. A band that is off (or bypassed) reaches the
// device at 0 dB.
constexpr int kGainMin = 6;
constexpr int kGainMax = 30;
constexpr int kNeutralGain = 18;

// A band is heard unless it is off or the whole equaliser is bypassed: the
// one rule for what a band's gain reaches the loudspeaker as.
constexpr bool BandIsHeard(int bandOn, int eqBypass)
{
    return bandOn != 0 && eqBypass == 0;
}
