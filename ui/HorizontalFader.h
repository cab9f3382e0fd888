#pragma once

#include "ui/Fader.h"

// A fader with the minimum at the left end; dragging right raises the value.
class CHorizontalFader : public CFader {
public:
    CHorizontalFader() : CFader(Axis::Horizontal) {}
};
