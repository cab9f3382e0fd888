#pragma once

#include "ui/Control.h"

// A two-state button: frame 1 off, 2 on, 3 while pressed. A click (release
// inside) flips the value between 0 and 1; the press and release are
// reported as mouse-down and mouse-up notices.
class CToggleButton : public CControl {
public:
    CToggleButton();

    // The rectangle is one frame of image with its top-left corner at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void SetFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnClick() override;
};
