#pragma once

#include "ui/Control.h"

// A picture that shows frame value + 1 and takes no input: state icons and
// the start-up logo. Created with CControl::Create; limits 0..100.
class CStateImage : public CControl {
public:
    void Draw(DrawContext& dc, const Rect& clip) override;
};
