#pragma once

#include "model/ParameterDescriptions.h"

#include <optional>
#include <span>

// Which control of the edit page shows each described parameter, and which
// of its notices sends an edit of it by the description alone (the others
// the main window handles as special cases).
enum class ParameterNotice { Clicked, Edited, Special };

struct ParameterControl {
    ParameterId parameter;
    int firstControl; // band 0's; the other bands' follow
    ParameterNotice notice;
};

std::span<const ParameterControl> ParameterControls();

// The parameter that control `id` shows, its band and how it is sent; none
// for a control that shows no described parameter.
struct ControlParameter {
    const ParameterDescription* description = nullptr;
    int band = 0;
    ParameterNotice notice = ParameterNotice::Special;
};
std::optional<ControlParameter> ParameterOfControl(int id);
// The control that shows band `band` of a parameter, or -1.
int ControlOfParameter(ParameterId parameter, int band = 0);
