#pragma once

#include "ui/Control.h"

// A button with a normal and a pressed frame. Every release, wherever it
// happens, steps the value by one (wrapping from the maximum to the
// minimum) and raises a click.
class CPushButton : public CControl {
public:
    // The rectangle is one frame of image with its top-left corner at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void SetFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnClick() override;

protected:
    // The value after one more step: the minimum after the maximum.
    float NextValue() const;
};
