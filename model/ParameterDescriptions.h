#pragma once

#include "model/LoudspeakerData.h"
#include "model/Parameters.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Each editable parameter of a loudspeaker described once: where the record
// keeps it and its range (per band or model where they differ), its neutral
// value, how a control's value becomes the record's value and back, the
// message and number that carry it, its status-text label, the name of its
// undo step, and whether an edit of it reaches the whole group while LINK is
// on. The edit page, the main
// window's handlers, the status text and the history read these; so can a
// tool that names parameters by their short names ("eq3.gain", "delay").

// The message that carries a parameter.
enum class Carrier {
    Settings,  // SettingsValueSet, the number a settings parameter
    Info,      // InfoValueSet, the number an information byte
    Crossover, // CrossoverFilterSet, with the crossover's coefficients
    Group,     // GroupSet, to the one loudspeaker
    None,      // no message of its own (the EQ bypass travels as band gains)
};

// What a band's message carries: the value itself, the band's gain as the
// loudspeaker hears it (the ON key sends the gain), or the value only while
// the band is heard (the gain).
enum class Sent { Value, GainHeard, WhenHeard };

enum class ParameterId {
    CompOn,
    CompThreshold,
    CompMode,
    EqBypass,
    BandOn,
    BandType,
    BandGain,
    BandFreq,
    BandQ,
    DelayUnit,
    Delay,
    XoverType,
    XoverFreq,
    Level,
    LoudnessMode,
    ReleaseTime,
    HighPassOn,
    LoudnessOn,
    FeedbackOn,
    Preset,
    Group,
};

// The record values an edit may give, both ends included.
struct ValueRange {
    int minimum = 0;
    int maximum = 0;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// For Range: the values some band may take, not one band's.
inline constexpr int kAnyBand = -1;

struct ParameterDescription {
    ParameterId id;
    // Stable short name; "%d" stands for the band, 1 to 6.
    const char* name;
    // 1, or kBands: one per band, the message number stepping by four.
    int bands;
    Carrier carrier;
    int number; // of band 0
    Sent sent;
    // The record's range and its neutral value (-1: none).
    int minimum;
    int maximum;
    int neutral;
    // Control value to record value and back; `s` gives what the
    // conversion depends on (the delay's unit).
    int (*toRecord)(int control, const LoudspeakerSettings& s);
    int (*toControl)(int record, const LoudspeakerSettings& s);
    // The record's value of band k (0 for a parameter without bands).
    int (*read)(const LoudspeakerData& d, std::size_t band);
    void (*write)(LoudspeakerData& d, std::size_t band, int value);
    // Status line 1 and the undo step's name; "%d" stands for the band.
    const char* statusLabel;
    const char* stepName;
    bool followsLink;
    // Where bands or models differ, what band k of `d` may be (kAnyBand: any
    // of its bands); none where every band of every model takes minimum to
    // maximum.
    ValueRange (*range)(int band, const LoudspeakerData& d) = nullptr;

    // The message number for band k.
    int Number(int band) const { return bands > 1 ? number + 4 * band : number; }
    // The control value in the record's range, as the record takes it.
    int Clamp(int record) const;
    // What an edit may set band k of `d` to; every client refuses the rest.
    ValueRange Range(int band, const LoudspeakerData& d) const;
    bool Offers(int band, const LoudspeakerData& d, int record) const;
    // The value an edit of band k of `d` puts on the line now, if any: a
    // band's gain waits on the loudspeaker while the band is not heard.
    std::optional<int> SentNow(const LoudspeakerData& d, int band) const;
    std::string Name(int band) const;
    std::string StatusLabel(int band) const;
    std::string StepName(int band) const;
    // The value a single message carries for band k of `d`.
    int SentValue(const LoudspeakerData& d, int band) const;
};

std::span<const ParameterDescription> ParameterDescriptions();
const ParameterDescription& Describe(ParameterId id);

// A parameter by its short name ("eq3.gain"), with its band (0 for a
// parameter without bands); none for a name nobody has.
struct NamedParameter {
    const ParameterDescription* description = nullptr;
    int band = 0;
};
std::optional<NamedParameter> FindParameter(std::string_view name);
