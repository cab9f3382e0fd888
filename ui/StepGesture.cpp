/*
 * Turns wheel movement and step keys into StepBy calls on the control under the pointer. Wheel
 * groups notches into a run, held open by a timer that each turn restarts; the run ends through
 * EndRun on a pause, a change of target or a key. Stop drops the run without calling runEnded_.
 */
#include "ui/StepGesture.h"

#include "platform/WindowHost.h"
#include "ui/Panel.h"

#include <cstdlib>
#include <utility>

// timers and panels are kept as references, so both must outlive this object.
CStepGesture::CStepGesture(ITimerService& timers, const std::vector<CPanel*>& panels, std::function<void()> runEnded)
    : timers_(timers), panels_(panels), runEnded_(std::move(runEnded))
{
}

CStepGesture::~CStepGesture()
{
    // The timer's callback captures this, so it must not stay pending after destruction.
    StopTimer();
}

int CStepGesture::StepsOfKey(unsigned key)
{
    switch (key) {
    case kKeyUp:
    case kKeyRight:
        return 1;
    case kKeyDown:
    case kKeyLeft:
        return -1;
    case kKeyPageUp:
        return kPageSteps;
    case kKeyPageDown:
        return -kPageSteps;
    default:
        return 0;
    }
}

bool CStepGesture::IsModifier(unsigned key)
{
    return key == kKeyShift || key == kKeyControl || key == kKeyAlt;
}

CWidget* CStepGesture::TargetAt(int x, int y) const
{
    // While a button holds a control the drag has the mouse to itself.
    for (const CPanel* panel : panels_) {
        if (panel->IsHeld())
            return nullptr;
    }
    for (const CPanel* panel : panels_) {
        // The first panel hit decides, even when it yields no target; panels after it are not
        // asked.
        if (panel->HitTest(x, y))
            return panel->StepTargetAt(x - panel->GetLeft(), y - panel->GetTop());
    }
    return nullptr;
}

void CStepGesture::Wheel(int x, int y, int up, int right)
{
    const int turn = std::abs(up) >= std::abs(right) ? up : right;
    if (turn == 0)
        return;
    CWidget* target = TargetAt(x, y);
    const std::int64_t now = timers_.NowMs();
    // The time is compared here as well as by the timer, so a late timer cannot join two runs.
    if (running_ && (target != target_ || now - lastNotchMs_ >= kPauseMs))
        EndRun();
    if (target != target_)
        rest_ = 0;
    target_ = target;
    if (target == nullptr)
        return;
    // A turn back drops what was left over of the other way.
    if ((rest_ > 0 && turn < 0) || (rest_ < 0 && turn > 0))
        rest_ = 0;
    rest_ += turn;
    // Two turns of half a notch give 0 steps, then 1. Division rounds towards zero, so minus one
    // and a half notches gives -1 step and leaves minus half a notch.
    const int steps = rest_ / kWheelNotch;
    rest_ -= steps * kWheelNotch;

    running_ = true;
    lastNotchMs_ = now;
    StopTimer();
    pauseTimer_ = timers_.StartWindowTimer(kPauseMs, [this] { EndRun(); });
    if (steps != 0)
        target->StepBy(steps);
}

bool CStepGesture::Key(unsigned key)
{
    const int steps = StepsOfKey(key);
    if (steps == 0 || !pointer_)
        return false;
    CWidget* target = TargetAt(pointer_->x, pointer_->y);
    if (target == nullptr)
        return false;
    // A key is an edit of its own, never part of a run of notches.
    EndRun();
    target->StepBy(steps);
    return true;
}

void CStepGesture::EndRun()
{
    StopTimer();
    target_ = nullptr;
    rest_ = 0;
    if (!running_)
        return;
    // Cleared before the callback, so an EndRun called from within it does not report twice.
    running_ = false;
    if (runEnded_)
        runEnded_();
}

void CStepGesture::Stop()
{
    StopTimer();
    running_ = false;
    target_ = nullptr;
    rest_ = 0;
}

void CStepGesture::StopTimer()
{
    if (pauseTimer_ != 0)
        timers_.StopWindowTimer(pauseTimer_);
    pauseTimer_ = 0;
}
