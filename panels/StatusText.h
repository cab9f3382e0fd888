#pragma once

#include <functional>
#include <optional>
#include <string>

// The two status lines on the green display: what the control with this ID
// stands for (line 1) and what its value means in units (line 2). The texts
// keep their leading spaces: the lines are right-aligned.
struct StatusLines {
    std::string line1;
    std::string line2;
    friend bool operator==(const StatusLines&, const StatusLines&) = default;
};

// The live value of an edit page control by ID, and the name of the
// loudspeaker in slot i.
using ControlValueOf = std::function<float(int id)>;
using LoudspeakerNameOf = std::function<std::string(int slot)>;

// Nothing for an ID without a text: the lines then stay as they are.
std::optional<StatusLines> StatusText(int id, const ControlValueOf& value, const LoudspeakerNameOf& name);
