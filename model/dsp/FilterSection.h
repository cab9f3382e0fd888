#pragma once

#include <array>
#include <cstdint>

// One recursive section, y[n] = b0·x[n] + b1·x[n−1] + b2·x[n−2] + a1·y[n−1] + a2·y[n−2].
// The members are in the order the loudspeaker receives them; the feedback
// coefficients carry the sign with which they are added.
struct FilterSection {
    float b2 = 0.0f;
    float b1 = 0.0f;
    float b0 = 1.0f;
    float a2 = 0.0f;
    float a1 = 0.0f;

    // In the order they are sent: b2, b1, b0, a2, a1.
    std::array<float, 5> Values() const { return {b2, b1, b0, a2, a1}; }

    friend bool operator==(const FilterSection&, const FilterSection&) = default;
};
static_assert(sizeof(FilterSection) == 20);

// Passes the signal unchanged.
inline constexpr FilterSection kNeutralSection{};
