#pragma once

#include "ui/Fader.h"

// A fader with the minimum at the bottom; dragging up raises the value.
class CVerticalFader : public CFader {
public:
    CVerticalFader() : CFader(Axis::Vertical) {}
};
