#pragma once

#include "ui/Control.h"
#include "ui/FineDrag.h"

// A thumb picture sliding along a track that is part of the panel
// background; the value is linear in the thumb's pixel position. The
// vertical and horizontal faders differ only in the axis: the minimum is at
// the bottom or at the left end. The enabled flag gates only the edited
// notice: a disabled fader still follows the mouse. Shift held while
// dragging moves the thumb a pixel for every five the mouse moves.
class CFader : public CControl {
public:
    enum class Axis { Vertical, Horizontal };

    // The thumb size is one frame of image; the thumb is placed at the
    // current value.
    void Create(CPanel* owner, CSkinImage* image, const Rect& rect, int layer, Point pressOffset, int id);

    void Draw(DrawContext& dc, const Rect& clip) override;
    void SetValue(float v) override;
    bool UpdateValue(float v) override;
    // The thumb moves only when the value has to be clamped, so panels set
    // the limits before the value.
    void SetMaximum(float v) override;
    void SetMinimum(float v) override;
    void SetFocus() override;
    void KillFocus() override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;

    // Strictly inside the thumb along the axis (control coordinates).
    virtual bool IsOnThumb(int x, int y) const;
    // A wheel notch or an arrow key moves it by its step.
    bool TakesSteps() const override { return true; }

    int GetThumbPos() const { return thumbPos_; }
    int GetAnchor() const { return anchor_; }
    int GetTravel() const;
    float GetUnitsPerPixel() const { return unitsPerPixel_; }

protected:
    explicit CFader(Axis axis) : axis_(axis) {}

private:
    bool Vertical() const { return axis_ == Axis::Vertical; }
    int ThumbLength() const { return Vertical() ? thumbHeight_ : thumbWidth_; }
    void RecomputeUnits();
    int PositionOf(float value) const;

    Axis axis_;
    Point pressOffset_;
    int thumbPos_ = 0;
    int thumbHeight_ = 0;
    int thumbWidth_ = 0;
    int anchor_ = -1;
    CFineDrag fine_;
    float unitsPerPixel_ = 0.0f;
};
