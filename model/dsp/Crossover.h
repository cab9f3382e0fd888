#pragma once

#include "model/dsp/FilterSection.h"

#include <array>
#include <cstdint>

// The crossover filter of the HI PASS section: two cascaded sections per
// direction, designed at 48 kHz. Loudspeakers with model code 0..3 use the
// high-pass set, 4..7 the low-pass set; the owner writes the type and
// frequency of one direction and designs it, the other stays as it was.
class CCrossover {
public:
    using Sections = std::array<FilterSection, 2>;

    // Slope types; low-pass designs define 0..5, high-pass 0..7.
    enum Slope : std::uint8_t {
        kFirstOrder = 0,
        kButterworth12 = 1,
        kButterworth18 = 2,
        kButterworth24 = 3,
        kLinkwitzRiley12 = 4,
        kLinkwitzRiley24 = 5,
        kResonant12 = 6,
        kOff = 7,
    };

    void SetLowPass(std::uint8_t type, float frequencyHz);
    void SetHighPass(std::uint8_t type, float frequencyHz);

    void ComputeLowPass();
    void ComputeHighPass();

    std::uint8_t LowPassType() const { return lowPassType_; }
    float LowPassFrequency() const { return lowPassFrequency_; }
    std::uint8_t HighPassType() const { return highPassType_; }
    float HighPassFrequency() const { return highPassFrequency_; }
    const Sections& LowPassSections() const { return lowPass_; }
    const Sections& HighPassSections() const { return highPass_; }

    // The coefficients a crossover edit sends: one direction designed for
    // `type` and `frequencyHz` alone.
    static std::array<float, 10> Designed(bool lowPass, std::uint8_t type, float frequencyHz);

    // The ten coefficients of a set in the order they are sent.
    static std::array<float, 10> Coefficients(const Sections& sections);

private:
    std::uint8_t lowPassType_ = 0;
    float lowPassFrequency_ = 80.0f;
    std::uint8_t highPassType_ = 0;
    float highPassFrequency_ = 80.0f;
    Sections lowPass_{kNeutralSection, kNeutralSection};
    Sections highPass_{kNeutralSection, kNeutralSection};
};
