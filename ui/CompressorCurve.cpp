#include "ui/CompressorCurve.h"

#include <cmath>

namespace compressor_curve {

namespace {

constexpr double kPixelsPerDb = 4.0555553; // 73 / 18
// Deepest level the curve reaches, so a silent output stays finite.
constexpr float kFloorDb = 200.0f;

} // namespace

Levels InputLevels()
{
    Levels levels{};
    for (int i = 0; i < kPoints; ++i) {
        const float db = static_cast<float>(i) * 18.0f / 72.0f - 18.0f;
        levels[static_cast<std::size_t>(i)] = std::pow(10.0f, db / 20.0f);
    }
    return levels;
}

Levels CurveY(const Levels& inputLevel, float thresholdDb, float ratio)
{
    if (!(ratio > 0.0f))
        ratio = 1.0f;
    if (std::isnan(thresholdDb))
        thresholdDb = 0.0f;
    const float t = std::pow(10.0f, thresholdDb / 20.0f);
    // Only points above the threshold use k; at 0 dB there are none.
    const float k = t != 1.0f ? (std::pow(t, 1.0f / ratio - 1.0f) - 1.0f) / (1.0f / t - 1.0f) : 0.0f;
    const float makeup = thresholdDb * 10.0f / 21.0f;

    Levels curve{};
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const float x = inputLevel[i];
        const float y = x <= t ? x : x / ((k / t) * x + 1.0f - k);
        float level = y > 0.0f ? -20.0f * std::log10(y) : kFloorDb;
        if (ratio != 1.0f)
            level += makeup;
        if (!std::isfinite(level))
            level = kFloorDb;
        // The scale is a double: in float the diagonal's end would round up to 73.
        curve[i] = static_cast<float>(static_cast<double>(level) * kPixelsPerDb);
    }
    return curve;
}

} // namespace compressor_curve
