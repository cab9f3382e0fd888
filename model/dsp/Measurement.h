#pragma once

#include "model/dsp/EqFit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A measured response as room-measurement software and loudspeaker-design
// tools write it: one point a line, frequency in Hz, level in dB and often
// phase after it; comment lines start with '*', '#' or ';'.
namespace measurement {

struct Point {
    double hz = 0.0;
    double db = 0.0;
};

struct ReadResult {
    std::vector<Point> points; // ascending in frequency
    int errorLine = 0;
    std::string expected; // empty when read
};

ReadResult Read(std::string_view text);

// Measurements run to a few megabytes at most.
inline constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

struct FileResult {
    std::optional<std::vector<Point>> points;
    std::string message; // names the file, the line and what was expected
};
FileResult ReadFile(const std::string& path);

// The measurement at the graph's 523 frequencies, interpolated in log
// frequency; below and above what it covers, its first and last level.
eqfit::Curve OnGrid(const std::vector<Point>& points);

struct Target {
    double tiltDbPerDecade = 0.0;      // 0: flat
    std::optional<eqfit::Curve> curve; // a target file's, on the grid, instead of the tilt
    double lowHz = 20.0;
    double highHz = 20000.0;
    // The most a band may lift; 0 uses cuts only.
    double boostLimitDb = 0.0;
};

struct Correction {
    eqfit::BandSet bands{};
    eqfit::Curve predicted{}; // the measurement with the bands, at the target's level
    eqfit::Curve target{};
    double rmsErrorDb = 0.0; // between lowHz and highHz
    double largestErrorDb = 0.0;
};

// The six bands (parametric, within their tables) that bring the measurement
// closest to the target between the two frequencies, the level aside.
Correction FitToTarget(const eqfit::Curve& measured, const Target& target);

} // namespace measurement
