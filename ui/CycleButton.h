#pragma once

#include "ui/Control.h"

// A button of N states showing frame value + 1. Every release advances the
// value, wrapping from N - 1 to 0; only a release inside raises a click.
class CCycleButton : public CControl {
public:
    // Maximum stateCount - 1; the rectangle is one frame of image at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int stateCount, int x, int y, int layer, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void SetFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnClick() override;
};
