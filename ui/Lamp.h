#pragma once

#include "ui/Control.h"

// An indicator lamp the program switches: frame value + 1 (1 off, 2 on, a
// third when the maximum is raised to 2). Takes no input.
class CLamp : public CControl {
public:
    CLamp();

    // The rectangle is one frame of image with its top-left corner at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id);
    void Draw(DrawContext& dc, const Rect& clip) override;

    // Store 1 or 0 and repaint, without notice.
    void SwitchOn();
    void SwitchOff();
};
