/*
 * Turns a slope type and a corner frequency into the coefficients of two cascaded filter sections,
 * separately for the low-pass and the high-pass direction. Setting a direction only stores its
 * values; its sections stay as they were until the matching compute call designs them. Both
 * directions share one design path, which warps the corner and builds the slope from first- and
 * second-order stages. A pair of sections can then be flattened into ten floats.
 */
#include "model/dsp/Crossover.h"

#include <cmath>

namespace {

// The design takes π and the sample rate as single-precision constants.
constexpr float kPiF = 3.1415927f;
constexpr float kSampleRateF = 48000.0f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kDampingOne = 1.0f;
// Damping is 1/Q. These two are 2·cos(22.5°) and 2·cos(67.5°), the pole pairs of a fourth-order
// Butterworth.
constexpr float kDamping24a = 1.8477590f;
constexpr float kDamping24b = 0.76536685f;
// Twice this damping is 1/1.9: a second-order high-pass with Q = 1.9.
constexpr float kResonantHalfDamping = 0.2631579f;

float ToFloat(double v)
{
    return static_cast<float>(v);
}

// s = +1 designs a low-pass, s = −1 a high-pass.
FilterSection FirstOrder(double k, double s)
{
    FilterSection f;
    f.a2 = 0.0f;
    // Feedback terms are added, so the pole stands at a1. At 12 kHz k is about 1, which gives a1 =
    // 0, b0 = 0.5 and b1 = ±0.5.
    f.a1 = ToFloat((1.0 - k) / (1.0 + k));
    f.b0 = ToFloat((1.0 - s * f.a1) / 2.0);
    f.b1 = ToFloat(s * f.b0);
    f.b2 = 0.0f;
    return f;
}

FilterSection SecondOrder(double k, double s, float damping)
{
    const double d = damping;
    const double denominator = d * k + 1.0 + k * k;
    FilterSection f;
    f.a2 = ToFloat(-(1.0 - d * k + k * k) / denominator);
    f.a1 = ToFloat((2.0 - 2.0 * k * k) / denominator);
    // Deriving b0 from the rounded a1 and a2 holds the gain at 1 at DC for a low-pass and at 24
    // kHz for a high-pass.
    f.b0 = ToFloat((1.0 - s * f.a1 - f.a2) / 4.0);
    f.b1 = ToFloat(2.0 * s * f.b0);
    f.b2 = f.b0;
    return f;
}

FilterSection ResonantHighPass(double k)
{
    const double e2 = 2.0 * static_cast<double>(kResonantHalfDamping);
    const double denominator = 1.0 + e2 * k + k * k;
    FilterSection f;
    f.a2 = ToFloat(-(1.0 - e2 * k + k * k) / denominator);
    f.a1 = ToFloat((2.0 - 2.0 * k * k) / denominator);
    // Before rounding this equals (1 + a1 − a2) / 4, the rule SecondOrder uses with s = −1.
    f.b0 = ToFloat(1.0 / denominator);
    f.b1 = ToFloat(-2.0 * f.b0);
    f.b2 = f.b0;
    return f;
}

// Types without a design here (low-pass 6 and 7, anything above 7, or a corner
// outside the open band 0 .. 24 kHz) switch the filter off rather than leave
// stale or undefined coefficients for the loudspeaker.
CCrossover::Sections Design(std::uint8_t type, float frequency, double s)
{
    const CCrossover::Sections off{kNeutralSection, kNeutralSection};
    // The negated test also catches NaN, which fails both comparisons.
    if (!(frequency > 0.0f && frequency < kSampleRateF / 2.0f))
        return off;
    const double k = ToFloat(
        std::tan(static_cast<double>(kPiF) * static_cast<double>(frequency) / static_cast<double>(kSampleRateF)));
    const bool lowPass = s > 0.0;
    switch (type) {
    case CCrossover::kFirstOrder:
        // The neutral section comes first here but second for the resonant type, so the slot order
        // shows in the coefficients sent.
        return {kNeutralSection, FirstOrder(k, s)};
    case CCrossover::kButterworth12:
        return {kNeutralSection, SecondOrder(k, s, kSqrt2)};
    case CCrossover::kButterworth18:
        return {FirstOrder(k, s), SecondOrder(k, s, kDampingOne)};
    case CCrossover::kButterworth24:
        return {SecondOrder(k, s, kDamping24a), SecondOrder(k, s, kDamping24b)};
    case CCrossover::kLinkwitzRiley12: {
        // Two equal Butterworth stages in series, each 3 dB down at the corner, put it at −6 dB.
        const FilterSection stage = FirstOrder(k, s);
        return {stage, stage};
    }
    case CCrossover::kLinkwitzRiley24: {
        const FilterSection stage = SecondOrder(k, s, kSqrt2);
        return {stage, stage};
    }
    case CCrossover::kResonant12:
        if (lowPass)
            return off;
        return {ResonantHighPass(k), kNeutralSection};
    default:
        return off;
    }
}

} // namespace

void CCrossover::SetLowPass(std::uint8_t type, float frequencyHz)
{
    lowPassType_ = type;
    lowPassFrequency_ = frequencyHz;
}

void CCrossover::SetHighPass(std::uint8_t type, float frequencyHz)
{
    highPassType_ = type;
    highPassFrequency_ = frequencyHz;
}

void CCrossover::ComputeLowPass()
{
    lowPass_ = Design(lowPassType_, lowPassFrequency_, 1.0);
}

void CCrossover::ComputeHighPass()
{
    highPass_ = Design(highPassType_, highPassFrequency_, -1.0);
}

std::array<float, 10> CCrossover::Coefficients(const Sections& sections)
{
    std::array<float, 10> out{};
    for (std::size_t s = 0; s < sections.size(); ++s) {
        // Section s fills places s·5 to s·5 + 4, so the second starts at index 5.
        const std::array<float, 5> v = sections[s].Values();
        for (std::size_t j = 0; j < v.size(); ++j)
            out[s * 5 + j] = v[j];
    }
    return out;
}

std::array<float, 10> CCrossover::Designed(bool lowPass, std::uint8_t type, float frequencyHz)
{
    CCrossover crossover;
    if (lowPass) {
        crossover.SetLowPass(type, frequencyHz);
        crossover.ComputeLowPass();
        return Coefficients(crossover.LowPassSections());
    }
    crossover.SetHighPass(type, frequencyHz);
    crossover.ComputeHighPass();
    return Coefficients(crossover.HighPassSections());
}
