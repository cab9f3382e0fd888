/*
 * Turns a measured frequency response into equaliser band settings. Read parses text into points
 * sorted by frequency, OnGrid resamples them onto the fitting grid, and FitToTarget asks for bands
 * that bring that curve near a target and predicts the result. OnGrid relies on the rising
 * frequencies Read leaves, and FitToTarget on its curves sharing one grid. A failed Read leaves a
 * text in expected and no points, which ReadFile turns into a message.
 */
#include "model/dsp/Measurement.h"

#include "model/dsp/TextFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace measurement {
namespace {

// The comma parts columns here, so it cannot be a decimal mark: "100,5" reads as the two values
// 100 and 5.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';';
}

// A number with '.' as the decimal mark, as these files write it; the
// columns are parted by spaces, tabs, commas or semicolons.
std::optional<double> Take(std::string_view& s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    const char* begin = s.data();
    if (*begin == '+')
        ++begin;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v);
    if (ec != std::errc() || end == begin || !std::isfinite(v))
        return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    // A number must end at a separator or at the end of the line, so "12abc" is refused rather
    // than read as 12.
    if (!s.empty() && !IsSpace(s.front()))
        return std::nullopt;
    return v;
}

} // namespace

ReadResult Read(std::string_view text)
{
    ReadResult r;
    if (!textfile::IsText(text)) {
        r.expected = "a text file, found binary data";
        return r;
    }
    int line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view s = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line;
        while (!s.empty() && IsSpace(s.front()))
            s.remove_prefix(1);
        if (s.empty() || s.front() == '*' || s.front() == '#' || s.front() == ';')
            continue;
        // A header of words before the first point is the software's own.
        if (r.points.empty() && std::isalpha(static_cast<unsigned char>(s.front())))
            continue;
        // Columns after the second, such as a phase, are ignored.
        const auto hz = Take(s);
        const auto db = Take(s);
        if (!hz || !db || *hz <= 0.0 || std::abs(*db) > 300.0) {
            r.errorLine = line;
            r.expected = "a frequency above 0 Hz and a level in dB";
            r.points.clear();
            return r;
        }
        r.points.push_back({*hz, *db});
    }
    if (r.points.size() < 2) {
        r.errorLine = line;
        r.expected = "at least two points of frequency and level";
        r.points.clear();
        return r;
    }
    std::stable_sort(r.points.begin(), r.points.end(), [](const Point& a, const Point& b) { return a.hz < b.hz; });
    return r;
}

FileResult ReadFile(const std::string& path)
{
    FileResult result;
    const std::string name = "\"" + path + "\"";
    const textfile::Contents file = textfile::Read(path, kMaxFileBytes, "a measurement", "16 MiB");
    if (!file.text) {
        result.message = file.message;
        return result;
    }
    const std::string& text = *file.text;
    const ReadResult r = Read(text);
    if (!r.expected.empty()) {
        result.message = name + (r.errorLine > 0 ? ", line " + std::to_string(r.errorLine) : std::string()) +
                         ": expected " + r.expected + ".";
        return result;
    }
    result.points = r.points;
    return result;
}

eqfit::Curve OnGrid(const std::vector<Point>& points)
{
    eqfit::Curve c{};
    if (points.empty())
        return c;
    // j is kept from one grid point to the next, so the points are walked once; this needs GridHz
    // to rise with i.
    std::size_t j = 0;
    for (int i = 0; i < eqfit::kGridPoints; ++i) {
        const double hz = eqfit::GridHz(i);
        while (j + 1 < points.size() && points[j + 1].hz < hz)
            ++j;
        double v = 0.0;
        if (hz <= points.front().hz) {
            v = points.front().db;
        } else if (j + 1 >= points.size()) {
            v = points.back().db;
        } else {
            const Point& a = points[j];
            const Point& b = points[j + 1];
            // Interpolates over the logarithm of frequency: between 100 Hz at 0 dB and 400 Hz at 6
            // dB, 200 Hz gets 3 dB. The search leaves a.hz < hz <= b.hz, so the divisor is not 0
            // even when points share a frequency.
            const double t = std::log(hz / a.hz) / std::log(b.hz / a.hz);
            v = a.db + std::clamp(t, 0.0, 1.0) * (b.db - a.db);
        }
        c[static_cast<std::size_t>(i)] = v;
    }
    return c;
}

Correction FitToTarget(const eqfit::Curve& measured, const Target& target)
{
    Correction out;
    eqfit::Curve weight{};
    for (int i = 0; i < eqfit::kGridPoints; ++i) {
        const double hz = eqfit::GridHz(i);
        const auto n = static_cast<std::size_t>(i);
        weight[n] = hz >= target.lowHz && hz <= target.highHz ? 1.0 : 0.0;
        // The tilt pivots at 1 kHz: -1 dB per decade gives +1 dB at 100 Hz and -1 dB at 10 kHz.
        out.target[n] = target.curve ? (*target.curve)[n] : target.tiltDbPerDecade * std::log10(hz / 1000.0);
    }
    // The level is the loudspeaker's, not the bands': the target stands at
    // the measurement's mean over the range.
    double offset = 0.0, count = 0.0;
    for (std::size_t n = 0; n < weight.size(); ++n) {
        offset += weight[n] * (measured[n] - out.target[n]);
        count += weight[n];
    }
    offset = count > 0.0 ? offset / count : 0.0;
    eqfit::Curve wanted{};
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        out.target[n] += offset;
        wanted[n] = out.target[n] - measured[n];
    }
    // A whole dB of boost is one gain index above neutral, so 3.7 dB allows 3 steps. The 1e-9
    // keeps a limit that computes to just under 3 from losing a step, and a negative limit allows
    // no boost.
    const int maxGain = kNeutralGain + static_cast<int>(std::floor(std::max(0.0, target.boostLimitDb) + 1e-9));
    out.bands = eqfit::Correct(wanted, weight, maxGain);
    const eqfit::Curve eq = eqfit::BandsResponse(out.bands);
    double sq = 0.0;
    for (std::size_t n = 0; n < eq.size(); ++n) {
        out.predicted[n] = measured[n] + eq[n];
        // The prediction covers the whole grid, but errors count inside the target's range alone.
        if (weight[n] > 0.0) {
            const double e = out.predicted[n] - out.target[n];
            sq += e * e;
            out.largestErrorDb = std::max(out.largestErrorDb, std::abs(e));
        }
    }
    out.rmsErrorDb = count > 0.0 ? std::sqrt(sq / count) : 0.0;
    return out;
}

} // namespace measurement
