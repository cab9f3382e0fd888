#pragma once

#include <array>

// The static transfer curve of a compressor over the top 18 dB of input, as
// the compressor display draws it: 73 points one pixel apart, each the
// output level's distance below full scale in pixels (73 / 18 per dB).
// Pure arithmetic, so it is checked without drawing.
namespace compressor_curve {

inline constexpr int kPoints = 73;
using Levels = std::array<float, kPoints>;

// Linear input level of each point: -18 dB to 0 dB in 0.25 dB steps.
Levels InputLevels();

// Vertical offsets from the top for a threshold in dB and a ratio. A ratio
// that is not above 0 counts as 1 (no compression); every offset is finite.
Levels CurveY(const Levels& inputLevel, float thresholdDb, float ratio);

} // namespace compressor_curve
