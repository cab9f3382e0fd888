#pragma once

#include "base/Geometry.h"
#include "platform/Timers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CPanel;
class CWidget;

// The mouse wheel and the arrow keys on the control under the pointer.
//
// A wheel notch (kWheelNotch units) moves the control one of its steps, up
// or right raising it; the parts of a notch that high-resolution wheels and
// touchpads send add up to whole steps, and a turn the other way drops what
// was left over. Notches with no pause of half a second between them on the
// same control make one run, which the main window keeps as one undo step:
// it hears when a run ends. Up/Right and Down/Left are one step, Page Up and
// Page Down ten. What is under the pointer is found as a press would find
// it: the first open panel hit, then its first child hit; a child that does
// not move by steps takes nothing, and neither does a point on no panel.
// While a button holds a control nothing else takes steps.
class CStepGesture {
public:
    static constexpr int kPauseMs = 500;
    static constexpr int kPageSteps = 10;

    // `panels` is the main window's list of open panels, read at each event.
    CStepGesture(ITimerService& timers, const std::vector<CPanel*>& panels, std::function<void()> runEnded);
    ~CStepGesture();
    CStepGesture(const CStepGesture&) = delete;
    CStepGesture& operator=(const CStepGesture&) = delete;

    // Where the pointer is (window coordinates), and that it left the window.
    void PointerAt(int x, int y) { pointer_ = Point{x, y}; }
    void PointerLeft() { pointer_.reset(); }

    // The wheel turned over (x, y): `up` and `right` in wheel units; the
    // larger of the two counts.
    void Wheel(int x, int y, int up, int right);
    // A key went down: true when it is a step key and a control that moves
    // by steps is under the pointer (it took the key, whether it could move
    // or not); false leaves the key to the focus control.
    bool Key(unsigned key);

    // A run of notches ends now, because another gesture begins; the main
    // window hears it if one was going on.
    void EndRun();
    // Ends without a word (the window is going).
    void Stop();
    bool IsRunning() const { return running_; }

    // Steps of one press of `key`: ±1 for the arrows, ±kPageSteps for the
    // page keys, 0 for any other key.
    static int StepsOfKey(unsigned key);
    // Shift, Ctrl and Alt alone.
    static bool IsModifier(unsigned key);

private:
    CWidget* TargetAt(int x, int y) const;
    void StopTimer();

    ITimerService& timers_;
    const std::vector<CPanel*>& panels_;
    std::function<void()> runEnded_;
    std::optional<Point> pointer_;
    ITimerService::Handle pauseTimer_ = 0;
    CWidget* target_ = nullptr;
    int rest_ = 0;
    bool running_ = false;
    std::int64_t lastNotchMs_ = 0;
};
