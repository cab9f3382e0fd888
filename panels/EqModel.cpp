/*
 * Designs a second-order filter section for each equaliser band and evaluates it at 48 kHz on a
 * logarithmic grid from 20 Hz to 20 kHz. The constructor fills the trigonometric and gain tables
 * that the later steps read. SetBand turns parameter bytes into coefficients and a marker position
 * but leaves the stored response alone, so ComputeBandResponse must follow it before the sum shows
 * the change. Switching a band needs no recomputation, because the switch is applied only when the
 * responses are summed. Responses and their sum are twice the level in dB.
 */
#include "panels/EqModel.h"

#include "panels/EqTables.h"

#include <algorithm>
#include <cmath>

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
    // Scales the section to unity gain in its passband: at the Nyquist frequency for s = +1, at DC
    // for s = −1.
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
    // The gain is c1 + c2 at DC and c2 − c1 at Nyquist, so swapping the sign of c1 moves the shelf
    // to the other end.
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
    // A narrow band brings v near −1 and a2 near −1, which moves the poles towards the unit
    // circle. With g = 1 the numerator equals the denominator and the band is flat.
    c.a2 = ToFloat(0.75 * v + 0.25 * v * v * v);
    c.a1 = ToFloat(std::cos(omega) * (1.0 - c.a2));
    c.b0 = ToFloat(c2 - c1 * c.a2);
    c.b1 = -c.a1;
    c.b2 = ToFloat(c1 - c2 * c.a2);
    return c;
}

} // namespace

CEqModel::CEqModel()
{
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        // Three decades over 522 steps: column 174 is 200 Hz, column 522 is 20 kHz.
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
    // Readers clamp a bad index to the nearest band, whereas the setters ignore the call.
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
    // An unknown type leaves c untouched, so SetBand then keeps the band's previous coefficients
    // while its marker and Q index still move.
    if (type > kHighCut)
        return false;
    const double omega = ToFloat(static_cast<double>(frequency) * kTwoPi / kSampleRate);
    const double g = gain;
    if (type == kParametric) {
        c = Parametric(omega, g, static_cast<double>(q));
        return true;
    }
    // Pole of a first-order section with its corner at omega; at 1 kHz t is about 0.877.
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
    // Inverts the grid's spacing, with 4 pixels per dB: 1 kHz at 6 dB gives column 295 and the
    // marker position {288, 31}.
    marker_[k] = {static_cast<int>(std::trunc(column)) - 7, 55 - 4 * (g - kUnityGainIndex)};
    q_[k] = static_cast<std::uint8_t>(std::min<int>(q, eqtables::kQCount - 1));
}

void CEqModel::ComputeBandResponse(std::uint8_t band)
{
    if (!ValidBand(band))
        return;
    const Coefficients& c = coefficients_[band];
    const double a1 = c.a1, a2 = c.a2, b0 = c.b0, b1 = c.b1, b2 = c.b2;
    std::array<float, kGridPoints>& r = response_[band];
    for (std::size_t i = 0; i < kGridPoints; ++i) {
        const double cs = cos_[i], cs2 = cos2_[i], sn = sin_[i], sn2 = sin2_[i];
        const double nre = b0 + b1 * cs + b2 * cs2;
        const double nim = -b1 * sn - b2 * sn2;
        const double dre = 1.0 - a1 * cs - a2 * cs2;
        const double dim = a1 * sn + a2 * sn2;
        // The ratio is already squared magnitude, so the factor 20 yields twice the dB: a gain of
        // 2 gives about 12.04.
        r[i] = ToFloat(20.0 * std::log10((nre * nre + nim * nim) / (dre * dre + dim * dim)));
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
    // The switch value is a weight, not a test: 0 drops the band, 1 adds it once, and a larger
    // number would multiply its response.
    for (std::size_t k = 0; k < kBands; ++k)
        sum += static_cast<double>(on_[k]) * static_cast<double>(response_[k][slot]);
    return sum;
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
