#pragma once

#include "ui/PushButton.h"
#include "ui/WindowTick.h"

#include <cstdint>

// An elliptical -/+ button: a press on the left half steps down, on the
// right half up, and holding it repeats after 8, 4, 2 and then every tick
// of 30 ms, the step doubling every 31 ticks. Every step raises the edited
// notice, so each intermediate value is sent.
class CSpinButton : public CPushButton {
public:
    static constexpr int kRepeatPeriodMs = 30;

    using CPushButton::Create;
    void Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int radiusX, int radiusY, float increment,
                int id);

    bool HitTest(int x, int y) const override;
    void Draw(DrawContext& dc, const Rect& clip) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void SetStep(float v) override;
    float GetStep() const override { return increment_; }

    // A wheel notch or an arrow key moves it by its step.
    bool TakesSteps() const override { return true; }

    // The frame shown while held: 2 left, 3 right, 4 left at the minimum,
    // 5 right at the maximum.
    int GetPressState() const { return pressState_; }
    bool IsRepeating() const { return repeatTimer_.IsRunning(); }

private:
    void RepeatTick();

    int radiusX2_ = 0;
    int radiusY2_ = 0;
    std::int64_t radiusProduct_ = 0;
    float increment_ = 1.0f;
    int pressState_ = 1;
    CWindowTick repeatTimer_;
    int repeatDelay_ = 8;
    int repeatTick_ = 1;
    int accelTick_ = 1;
};
