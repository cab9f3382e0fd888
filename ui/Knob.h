#pragma once

#include "ui/Control.h"
#include "ui/FineDrag.h"

// A rotary knob drawn from a strip of frames, one frame per slice of the
// range, hit only inside a circle and turned by vertical dragging at one
// unit per pixel (at most one unit per move with the right button held, a
// fifth of a unit per pixel with Shift held).
class CKnob : public CControl {
public:
    // The rectangle is one frame of image with its top-left corner at (x, y).
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int radius, Point centreOffset, int id);

    bool HitTest(int x, int y) const override;
    void Draw(DrawContext& dc, const Rect& clip) override;
    void SetFocus() override;
    void KillFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;

    // A wheel notch or an arrow key moves it by its step.
    bool TakesSteps() const override { return true; }

    // The strip frame the current value shows.
    int CurrentFrame() const;
    int GetRadius() const { return radius_; }
    Point GetCentreOffset() const { return centreOffset_; }

private:
    int lastY_ = 0;
    CFineDrag fine_;
    Point centreOffset_;
    int radius_ = 0;
};
