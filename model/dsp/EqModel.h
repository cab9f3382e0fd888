#pragma once

#include "base/Geometry.h"
#include "model/Parameters.h"

#include <array>
#include <cstdint>
#include <span>

// The display model of the six-band master equaliser: one section per band,
// designed from the band's settings, and its magnitude response on a fixed
// grid of 523 frequencies (20 Hz to 20 kHz, three decades, one grid point per
// graph column). Draws nothing; CEqGraph shows it.
class CEqModel {
public:
    static constexpr int kBands = 6;
    static constexpr int kGridPoints = 523;
    // Gain indexes 0 up to the highest an edit gives: stored settings may
    // carry any byte.
    static constexpr int kGainCount = kGainMax + 1;
    static constexpr int kUnityGainIndex = kNeutralGain;

    enum BandType : std::uint8_t {
        kLowCut = kEqLowCut,
        kLowShelve = kEqLowShelve,
        kParametric = kEqParametric,
        kHighShelve = kEqHighShelve,
        kHighCut = kEqHighCut,
    };

    // Denominator 1 − a1·z⁻¹ − a2·z⁻², numerator b0 + b1·z⁻¹ + b2·z⁻².
    struct Coefficients {
        float a1 = 0.0f;
        float a2 = 0.0f;
        float b0 = 1.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
        friend bool operator==(const Coefficients&, const Coefficients&) = default;
    };

    CEqModel();

    // Designs the band's section and moves its marker. A type above 4 keeps
    // the coefficients; indexes past the tables read their last entry.
    void SetBand(std::uint8_t band, std::uint8_t type, std::uint8_t gain, std::uint8_t frequency, std::uint8_t q);
    // Fills the band's 523 response values from its coefficients.
    void ComputeBandResponse(std::uint8_t band);
    // Stores the on flag only; nothing is recomputed.
    void SetBandEnabled(std::uint8_t band, std::int32_t on);

    // Rₖ[i] = 20·log10 of the squared magnitude, i.e. twice the gain in dB.
    std::span<const float, kGridPoints> Response(int band) const;
    // Σ onₖ·Rₖ[i] over the bands in order.
    double SummedResponse(int i) const;
    // The same sum at every grid point at once.
    void SummedResponses(std::span<double, kGridPoints> sums) const;

    const Coefficients& BandCoefficients(int band) const;
    // Top-left corner of the band's 14 × 14 marker in graph coordinates.
    Point Marker(int band) const;
    std::uint8_t QIndex(int band) const;
    std::int32_t BandEnabled(int band) const;

    float GridOmega(int i) const { return omega_[Index(i)]; }
    float Gain(int index) const;

private:
    static std::size_t Index(int i) { return static_cast<std::size_t>(i); }
    static bool ValidBand(int band) { return band >= 0 && band < kBands; }
    static std::size_t BandSlot(int band);
    static std::size_t GridSlot(int i);
    bool DesignSection(Coefficients& c, std::uint8_t type, float gain, float frequency, float q) const;

    std::array<float, kGridPoints> omega_{};
    std::array<float, kGridPoints> sin_{};
    std::array<float, kGridPoints> sin2_{};
    std::array<float, kGridPoints> cos_{};
    std::array<float, kGridPoints> cos2_{};
    std::array<float, kGainCount> gain_{};

    std::array<std::int32_t, kBands> on_{};
    std::array<std::array<float, kGridPoints>, kBands> response_{};
    std::array<Coefficients, kBands> coefficients_{};
    std::array<Point, kBands> marker_{};
    std::array<std::uint8_t, kBands> q_{};
};
