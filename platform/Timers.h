#pragma once

#include <cstdint>
#include <functional>

// Timers, device watches and the post to the window thread. The real service
// runs periodic callbacks and watches on threads of its own; the fake one
// runs them synchronously while a test advances its clock, so every tick
// count can be checked exactly.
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
    // A periodic timer may sleep while it has nothing to do. Suspend (from
    // its own callback or any thread) holds its ticks back until Resume;
    // then they come again on the timer's own beat, the first at the next
    // multiple of its period since it started, never two in one period. A
    // service that cannot sleep keeps ticking, which the callback must bear.
    virtual void SuspendPeriodic(Handle) {}
    virtual void ResumePeriodic(Handle) {}

    // What wakes a device watch.
    enum class WatchEvent { Readable, Gone };
    // Runs on the watch's thread (or the window thread, below); true asks to
    // be called again as soon as the device is readable, false lets the
    // watch rest (below).
    using WatchCallback = std::function<bool(WatchEvent)>;
    struct DeviceWatch {
        // A descriptor that polls readable when bytes wait and reports a
        // hang-up when the device goes; -1 when the device has none.
        int descriptor = -1;
        // Asked without waiting where the descriptor cannot be waited on:
        // whether bytes or line errors wait, and whether the device has gone.
        std::function<bool()> readable;
        std::function<bool()> gone;
        // How often to ask them then.
        int lookEveryMs = 5;
        // Wait for the descriptor in the window thread's own loop, where the
        // caller handles what it reads anyway: the callback then runs on the
        // window thread, and bytes cost that thread's one wake instead of a
        // watch thread's and a hand-over. Quiet or resting, such a watch asks
        // for nothing, so a hang-up then is met by the caller's next read.
        // A service that cannot, or a watch started off the window thread,
        // waits on a thread as before.
        bool onWindowThread = false;
    };
    // True when the service can watch devices; without it a caller looks at
    // its device with a periodic timer.
    virtual bool CanWatch() const { return false; }
    // Watches a device, armed. An armed watch calls back once the device is
    // readable or gone; after a Readable call it rests until armed again,
    // woken meanwhile only by the device's going; after a Gone call nothing
    // wakes it until armed. Returns 0 when no watch could be made.
    virtual Handle StartWatch(const DeviceWatch&, WatchCallback) { return 0; }
    // From any thread, also from the callback: an arm is never lost to the
    // rest a callback running meanwhile asks for.
    virtual void ArmWatch(Handle) {}
    // As StopPeriodic.
    virtual void StopWatch(Handle) {}

    // A periodic timer whose callback runs on the window thread.
    virtual Handle StartWindowTimer(int periodMs, Callback callback) = 0;
    virtual void StopWindowTimer(Handle handle) = 0;

    // Runs `fn` later on the window thread, in posting order. Safe from any
    // thread.
    virtual void PostToWindow(Callback fn) = 0;
    // Whether the calling thread is the window thread, where what would be
    // posted can as well run at once (a watch called back in the window
    // thread's own loop reads there and then).
    virtual bool OnWindowThread() const { return false; }

    // Runs `work` once on a worker thread (a network line's connect, which
    // may take seconds); what it wants on screen it posts. The fake runs it
    // when its clock next advances. False when there is no worker: the
    // caller does the work itself.
    virtual bool RunInBackground(Callback /*work*/) { return false; }

    // Milliseconds of a monotonic clock (the fake clock's own time in tests).
    virtual std::int64_t NowMs() const = 0;
};
