#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

// A loudspeaker ID, a group or a port number as people type it: one to three
// digits, nothing else, within low..high; none otherwise.
inline std::optional<int> WholeNumber(const std::string& text, int low, int high)
{
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < low || n > high)
        return std::nullopt;
    return n;
}
