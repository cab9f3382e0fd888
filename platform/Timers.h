#pragma once

#include <cstdint>
#include <functional>

// Timers and the post to the window thread. The real service runs periodic
// callbacks on timer threads; the fake one runs them synchronously while a
// test advances its clock, so every tick count can be checked exactly.
class ITimerService {
public:
    using Callback = std::function<void()>;
    // 0 is never a valid handle.
    using Handle = int;

    virtual ~ITimerService() = default;

    // A periodic timer whose callback runs on a timer thread (never on the
    // window thread). Returns 0 when no timer could be made.
    virtual Handle StartPeriodic(int periodMs, Callback callback) = 0;
    // Stops a periodic timer. From any other thread it returns only once the
    // callback is not running and will not run again; from inside the timer's
    // own callback it only prevents further ticks. Unknown handles are ignored.
    virtual void StopPeriodic(Handle handle) = 0;

    // A periodic timer whose callback runs on the window thread.
    virtual Handle StartWindowTimer(int periodMs, Callback callback) = 0;
    virtual void StopWindowTimer(Handle handle) = 0;

    // Runs `fn` later on the window thread, in posting order. Safe from any
    // thread.
    virtual void PostToWindow(Callback fn) = 0;

    // Milliseconds of a monotonic clock (the fake clock's own time in tests).
    virtual std::int64_t NowMs() const = 0;
};
