/*
 * Steps a value on a press and keeps stepping from a timer while the button is held. The press
 * picks the direction and stores it in pressState_, which serves both as the frame to draw and as
 * the state RepeatTick follows. The release stops the timer and puts the step back to 1.
 */
#include "ui/SpinButton.h"

#include <cstdint>

void CSpinButton::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int radiusX, int radiusY,
                         float increment, int id)
{
    radiusX2_ = radiusX * radiusX;
    radiusY2_ = radiusY * radiusY;
    // Widened before multiplying, since the product of two squares can exceed an int.
    radiusProduct_ = std::int64_t{radiusX2_} * radiusY2_;
    increment_ = increment;
    CPushButton::Create(owner, image, x, y, layer, id);
}

bool CSpinButton::HitTest(int x, int y) const
{
    const std::int64_t dx = x - rect_.left - rect_.Width() / 2;
    const std::int64_t dy = y - rect_.top - rect_.Height() / 2;
    // The ellipse equation multiplied out to avoid division. With radii 10 and 5, the offset (6,
    // 4) gives 25 * 36 + 100 * 16 = 2500, equal to 100 * 25, so the edge itself counts as a hit.
    return std::int64_t{radiusY2_} * dx * dx + std::int64_t{radiusX2_} * dy * dy <= radiusProduct_;
}

void CSpinButton::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, held_ ? pressState_ : 1);
}

void CSpinButton::SetStep(float v)
{
    increment_ = v;
}

void CSpinButton::OnLButtonDown(unsigned, int x, int)
{
    if (!enabled_)
        return;
    held_ = true;
    if (x < rect_.Width() / 2) {
        pressState_ = GetValue() > GetMinimum() ? 2 : 4;
        UpdateValue(GetValue() - increment_);
    } else {
        pressState_ = GetValue() < GetMaximum() ? 3 : 5;
        UpdateValue(GetValue() + increment_);
    }
    NotifyEdited();
    repeatTimer_.Stop();
    // A step given by Create or SetStep serves the first step of this press only; the repeats
    // start from 1.
    increment_ = 1.0f;
    repeatDelay_ = 8;
    repeatTick_ = 1;
    accelTick_ = 1;
    repeatTimer_.Start(Timers(), kRepeatPeriodMs, [this] { RepeatTick(); });
    Invalidate();
}

void CSpinButton::RepeatTick()
{
    // repeatTick_ starts at 1, so a delay of 8 steps on the eighth tick; the delay then halves to
    // 4, 2 and 1.
    if (repeatTick_ == repeatDelay_) {
        const int before = pressState_;
        // States 4 and 5 match neither branch, so stepping and notices end at a limit until the
        // next press.
        if (pressState_ == 2) {
            if (GetValue() <= GetMinimum())
                pressState_ = 4;
            UpdateValue(GetValue() - increment_);
            NotifyEdited();
        } else if (pressState_ == 3) {
            if (GetValue() >= GetMaximum())
                pressState_ = 5;
            UpdateValue(GetValue() + increment_);
            NotifyEdited();
        }
        if (repeatDelay_ > 1)
            repeatDelay_ /= 2;
        repeatTick_ = 1;
        if (pressState_ != before)
            Invalidate();
    } else {
        ++repeatTick_;
    }
    if (accelTick_ > 30) {
        increment_ *= 2.0f;
        accelTick_ = 1;
    } else {
        ++accelTick_;
    }
}

void CSpinButton::OnLButtonUp(unsigned, int, int)
{
    // Whatever the enabled flag: a button disabled while held stops all the same.
    held_ = false;
    repeatTimer_.Stop();
    increment_ = 1.0f;
    Invalidate();
}
