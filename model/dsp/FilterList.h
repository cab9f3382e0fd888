#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain-text filter list that room-measurement software and system-wide
// equalisers exchange, one filter a line:
//   Preamp: -3.5 dB
//   Filter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 2.00
//   Filter 2: ON None
// Other lines (the software's header, notes) are passed over.
namespace filterlist {

enum class FilterType : std::uint8_t {
    kNone,      // an unused slot
    kPeak,      // PK
    kLowShelf,  // LS, LSC: second order, Q 0.7071 unless given
    kHighShelf, // HS, HSC
    kLowShelf1, // LS 6dB: first order, Fc where the gain is half its dB
    kHighShelf1,
    kHighPass, // HP, HPQ: second order, Q 0.7071 unless given
    kLowPass,
    kNotch,    // NO: read, but no band can be it
    kAllPass,  // AP
    kBandPass, // BP
};

struct Filter {
    int number = 0; // as the file numbers it
    bool on = true;
    FilterType type = FilterType::kNone;
    double frequencyHz = 0.0;
    double gainDb = 0.0;
    double q = 0.70710678118654752;
    int line = 0; // where the file has it, for messages
};

struct FilterList {
    double preampDb = 0.0;
    double sampleRateHz = 48000.0;
    std::vector<Filter> filters;
};

struct ReadError {
    int line = 0;
    std::string expected;
};

struct ReadResult {
    std::optional<FilterList> list;
    ReadError error;
};

// What a text is, or the first line that is not what the format expects.
ReadResult Read(std::string_view text);
// The text of a list, with '.' as the decimal mark whatever the locale.
std::string Write(const FilterList& list);

// Filter lists are a few kilobytes; anything far larger is not one.
inline constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

struct FileResult {
    std::optional<FilterList> list;
    std::string message; // names the file, the line and what was expected
};

// Refuses what is no regular file, too large or not text before reading it whole.
FileResult ReadFile(const std::string& path);
// Writes the list; the message names what failed.
std::string WriteFile(const std::string& path, const FilterList& list);

// The type's word as the file writes it ("PK", "LS 6dB", ...).
std::string_view TypeWord(FilterType type);

} // namespace filterlist
