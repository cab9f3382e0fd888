#include "model/dsp/EqModel.h"

#include "model/dsp/EqTables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPiTimes20 = 125.66370614359172;
constexpr double kSampleRate = 48000.0;

float ToFloat(double v)
{
    return static_cast<float>(v);
}

// Two coincident first-order poles at t: a low cut (s = +1) or a high cut (s = −1).
CEqModel::Coefficients DoublePole(double t, double s)
{
    const double h = ToFloat(s * 0.5 * t + 0.5);
    CEqModel::Coefficients c;
    c.a1 = ToFloat(2.0 * t);
    c.a2 = ToFloat(-t * t);
    c.b0 = ToFloat(h * h);
    c.b1 = ToFloat(-s * 2.0 * c.b0);
    c.b2 = c.b0;
    return c;
}

// First-order shelf; c1 carries the sign that picks the low or high end.
CEqModel::Coefficients Shelf(double t, double c1, double c2)
{
    CEqModel::Coefficients c;
    c.a1 = ToFloat(t);
    c.a2 = 0.0f;
    c.b0 = ToFloat(c2 - t * c1);
    c.b1 = ToFloat(c1 - t * c2);
    c.b2 = 0.0f;
    return c;
}

// (1 + G)/2 + (1 − G)/2 · A(z) with A the second-order all-pass centred at ω.
CEqModel::Coefficients Parametric(double omega, double g, double q)
{
    const double c1 = ToFloat((1.0 - g) / 2.0);
    const double c2 = ToFloat(1.0 - c1);
    const double v = ToFloat(2.0 * std::sin(omega) / (q * kPi) - 1.0);
    CEqModel::Coefficients c;
    c.a2 = ToFloat(0.75 * v + 0.25 * v * v * v);
    c.a1 = ToFloat(std::cos(omega) * (1.0 - c.a2));
    c.b0 = ToFloat(c2 - c1 * c.a2);
    c.b1 = -c.a1;
    c.b2 = ToFloat(c1 - c2 * c.a2);
    return c;
}

// 20·log10(x) for a normal positive x, to a relative error near 1e-15, in
// arithmetic alone (no branch, no call), so that a loop over the grid runs
// on vector registers: x = m·2^e with m in [1/√2, √2), and
// ln m = 2·atanh(s), s = (m − 1)/(m + 1), |s| < 0.172, summed to s^19. At
// m = 1 it is exactly 0 and near 1 it keeps its relative accuracy.
double FastTwentyLog10(double x)
{
    constexpr double kTwentyOverLn10 = 8.685889638065036553;
    constexpr double kLn2 = 0.6931471805599453094;
    // Adding the gap between 1 and 1/√2 to the bits carries into the
    // exponent exactly when the mantissa is √2 or more; the exponent field of
    // the sum is then e + 1023, and taking e off the bits leaves m.
    constexpr std::uint64_t kOneBits = std::uint64_t{1023} << 52;
    constexpr std::uint64_t kGap = kOneBits - 0x3FE6A09E667F3BCDull; // bits of 1 − bits of 1/√2
    // A small whole number as a double without an integer conversion: its
    // bits placed under those of 2^52.
    constexpr double kTwo52 = 4503599627370496.0;
    constexpr std::uint64_t kTwo52Bits = std::uint64_t{0x433} << 52;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t field = (bits + kGap) >> 52;
    const double m = std::bit_cast<double>(bits - (field << 52) + kOneBits);
    const double e = std::bit_cast<double>(field | kTwo52Bits) - (kTwo52 + 1023.0);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    // 1 + z/3 + z²/5 + … + z⁹/19, by pairs.
    const double p01 = 1.0 + z * (1.0 / 3.0);
    const double p23 = 1.0 / 5.0 + z * (1.0 / 7.0);
    const double p45 = 1.0 / 9.0 + z * (1.0 / 11.0);
    const double p67 = 1.0 / 13.0 + z * (1.0 / 15.0);
    const double p89 = 1.0 / 17.0 + z * (1.0 / 19.0);
    const double p = (p01 + z2 * p23) + z4 * ((p45 + z2 * p67) + z4 * p89);
    return (e * kLn2 + 2.0 * s * p) * kTwentyOverLn10;
}

bool IsNormalPositive(double x)
{
    return (x >= std::numeric_limits<double>::min()) & (x <= std::numeric_limits<double>::max());
}

} // namespace

CEqModel::CEqModel()
{
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        const double decade = std::pow(10.0, 3.0 * static_cast<double>(i) / 522.0);
        const float w = ToFloat(decade * kTwoPiTimes20 / kSampleRate);
        const double w2 = 2.0 * static_cast<double>(w);
        omega_[i] = w;
        sin_[i] = ToFloat(std::sin(static_cast<double>(w)));
        sin2_[i] = ToFloat(std::sin(w2));
        cos_[i] = ToFloat(std::cos(static_cast<double>(w)));
        cos2_[i] = ToFloat(std::cos(w2));
    }
    for (std::size_t j = 0; j < kGainCount; ++j)
        gain_[j] = ToFloat(std::pow(10.0, (static_cast<double>(j) - kUnityGainIndex) / 20.0));
}

std::size_t CEqModel::BandSlot(int band)
{
    return static_cast<std::size_t>(std::clamp(band, 0, kBands - 1));
}

std::size_t CEqModel::GridSlot(int i)
{
    return static_cast<std::size_t>(std::clamp(i, 0, kGridPoints - 1));
}

float CEqModel::Gain(int index) const
{
    return gain_[static_cast<std::size_t>(std::clamp(index, 0, kGainCount - 1))];
}

bool CEqModel::DesignSection(Coefficients& c, std::uint8_t type, float gain, float frequency, float q) const
{
    if (type > kHighCut)
        return false;
    const double omega = ToFloat(static_cast<double>(frequency) * kTwoPi / kSampleRate);
    const double g = gain;
    if (type == kParametric) {
        c = Parametric(omega, g, static_cast<double>(q));
        return true;
    }
    const double t = ToFloat((1.0 - std::sin(omega)) / std::cos(omega));
    switch (type) {
    case kLowCut:
        c = DoublePole(t, 1.0);
        break;
    case kLowShelve:
        c = Shelf(t, ToFloat((g - 1.0) / 2.0), ToFloat((1.0 + g) / 2.0));
        break;
    case kHighShelve:
        c = Shelf(t, ToFloat((1.0 - g) / 2.0), ToFloat((1.0 + g) / 2.0));
        break;
    default:
        c = DoublePole(t, -1.0);
        break;
    }
    return true;
}

void CEqModel::SetBand(std::uint8_t band, std::uint8_t type, std::uint8_t gain, std::uint8_t frequency, std::uint8_t q)
{
    if (!ValidBand(band))
        return;
    const std::size_t k = band;
    const int g = std::min<int>(gain, kGainCount - 1);
    const float f = eqtables::FrequencyHz(frequency);
    DesignSection(coefficients_[k], type, gain_[static_cast<std::size_t>(g)], f, eqtables::Q(q));

    // The marker follows the gain index even for the types that ignore it.
    const double column = std::log10(static_cast<double>(f) / 20.0) * 522.0 / 3.0;
    marker_[k] = {static_cast<int>(std::trunc(column)) - 7, 55 - 4 * (g - kUnityGainIndex)};
    q_[k] = static_cast<std::uint8_t>(std::min<int>(q, eqtables::kQCount - 1));
}

void CEqModel::ComputeBandResponse(std::uint8_t band)
{
    if (!ValidBand(band))
        return;
    const Coefficients& c = coefficients_[band];
    const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
    // Squared magnitude ratio, then its logarithm, then the rounding: three
    // plain loops the compiler runs on vector registers.
    std::array<double, kGridPoints> ratio;
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        const double cs = cos_[i], cs2 = cos2_[i], sn = sin_[i], sn2 = sin2_[i];
        const double nre = b0 + b1 * cs + b2 * cs2;
        const double nim = -b1 * sn - b2 * sn2;
        const double dre = 1.0 - a1 * cs - a2 * cs2;
        const double dim = a1 * sn + a2 * sn2;
        ratio[i] = (nre * nre + nim * nim) / (dre * dre + dim * dim);
    }
    std::array<double, kGridPoints> value;
    for (std::size_t i = 0; i < kGridPoints; ++i)
        value[i] = FastTwentyLog10(ratio[i]);
    // The fast value decides the float unless a rounding boundary lies within
    // its error; there, and for ratios that are no normal positive number,
    // the library's logarithm gives the value as it always has.
    constexpr double kDoubt = 1e-12;
    std::array<float, kGridPoints>& r = response_[band];
    std::array<bool, kGridPoints> doubt;
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        const float low = ToFloat(value[i] * (1.0 - kDoubt));
        const float high = ToFloat(value[i] * (1.0 + kDoubt));
        r[i] = low;
        doubt[i] = (low != high) | !IsNormalPositive(ratio[i]);
    }
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        if (doubt[i])
            r[i] = ToFloat(20.0 * std::log10(ratio[i]));
    }
}

void CEqModel::SetBandEnabled(std::uint8_t band, std::int32_t on)
{
    if (!ValidBand(band))
        return;
    on_[band] = on;
}

std::span<const float, CEqModel::kGridPoints> CEqModel::Response(int band) const
{
    return std::span<const float, kGridPoints>(response_[BandSlot(band)]);
}

double CEqModel::SummedResponse(int i) const
{
    const std::size_t slot = GridSlot(i);
    double sum = 0.0;
    for (std::size_t k = 0; k < kBands; ++k)
        sum += static_cast<double>(on_[k]) * static_cast<double>(response_[k][slot]);
    return sum;
}

void CEqModel::SummedResponses(std::span<double, kGridPoints> sums) const
{
    // Band by band, each point summed in the same order as SummedResponse.
    std::fill(sums.begin(), sums.end(), 0.0);
    for (std::size_t k = 0; k < kBands; ++k) {
        const double on = on_[k];
        const std::array<float, kGridPoints>& r = response_[k];
        for (std::size_t i = 0; i < kGridPoints; ++i)
            sums[i] += on * static_cast<double>(r[i]);
    }
}

const CEqModel::Coefficients& CEqModel::BandCoefficients(int band) const
{
    return coefficients_[BandSlot(band)];
}

Point CEqModel::Marker(int band) const
{
    return marker_[BandSlot(band)];
}

std::uint8_t CEqModel::QIndex(int band) const
{
    return q_[BandSlot(band)];
}

std::int32_t CEqModel::BandEnabled(int band) const
{
    return on_[BandSlot(band)];
}
