#pragma once

#include "platform/Timers.h"

#include <functional>
#include <memory>

// A periodic timer whose work runs on the window thread: the timer thread
// only posts. Ticks already posted when the timer is stopped or destroyed
// are dropped, so work never runs for a control that stopped or went away.
class CWindowTick {
public:
    CWindowTick() = default;
    ~CWindowTick() { Stop(); }
    CWindowTick(const CWindowTick&) = delete;
    CWindowTick& operator=(const CWindowTick&) = delete;

    // (Re)starts; false when there is no timer service or no timer to be had.
    bool Start(ITimerService* timers, int periodMs, std::function<void()> work);
    void Stop();
    bool IsRunning() const { return handle_ != 0; }
    ITimerService::Handle GetHandle() const { return handle_; }

private:
    struct Work {
        std::function<void()> fn;
    };

    ITimerService* timers_ = nullptr;
    ITimerService::Handle handle_ = 0;
    std::shared_ptr<Work> work_;
};
