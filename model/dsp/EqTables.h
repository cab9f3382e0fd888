#pragma once

#include <cstdint>

// The band value tables the equaliser design reads: frequency index 0..127
// (20 Hz to 20 kHz) and Q index 0..60 (20 down to 0.4). Indexes past the end
// read the last entry, since stored settings can carry any byte.
namespace eqtables {

inline constexpr int kFrequencyCount = 128;
inline constexpr int kQCount = 61;

// Whole hertz: 20 · 1000^(i/127), to the hertz below 1 kHz and to three
// significant digits from 1 kHz up.
float FrequencyHz(unsigned index);
float Q(unsigned index);

} // namespace eqtables
