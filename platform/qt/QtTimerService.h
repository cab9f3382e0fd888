#pragma once

#include "platform/Timers.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;
class QSocketNotifier;
class QTimer;

// Timers over the operating system: each periodic timer runs on a thread of
// its own, paced by the steady clock, so a slow callback delays only its own
// timer, and a suspended one sleeps on its condition until resumed; each
// device watch is a thread waiting in poll() on the device's descriptor and
// an eventfd that arms and stops it, so an idle line costs no wake-ups, or,
// asked for, a socket notifier in the window thread's own loop;
// window timers are QTimers, started and stopped on the window thread;
// posts are queued calls on the thread that made the service (the window
// thread).
class QtTimerService final : public ITimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    QtTimerService(const QtTimerService&) = delete;
    QtTimerService& operator=(const QtTimerService&) = delete;

    Handle StartPeriodic(int periodMs, Callback callback) override;
    void StopPeriodic(Handle handle) override;
    void SuspendPeriodic(Handle handle) override;
    void ResumePeriodic(Handle handle) override;
    bool CanWatch() const override { return true; }
    Handle StartWatch(const DeviceWatch& watch, WatchCallback callback) override;
    void ArmWatch(Handle handle) override;
    void StopWatch(Handle handle) override;
    Handle StartWindowTimer(int periodMs, Callback callback) override;
    void StopWindowTimer(Handle handle) override;
    void PostToWindow(Callback fn) override;
    bool OnWindowThread() const override;
    // A thread of its own for each piece of work; the service joins them
    // when it ends.
    bool RunInBackground(Callback work) override;
    std::int64_t NowMs() const override;

private:
    struct Periodic {
        int periodMs = 0;
        Callback callback;
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        bool suspended = false;
        std::thread thread;
    };
    enum class WatchMode { Armed, Quiet, Resting };
    struct Watch {
        DeviceWatch device;
        WatchCallback callback;
        std::mutex mutex;
        WatchMode mode = WatchMode::Armed;
        bool stopping = false;
        // Written to wake the thread from poll().
        int wakeFd = -1;
        // For a watch on a descriptor: the thread waits in epoll_wait on this
        // set of the wake descriptor and the device, and the device's entry
        // says what the mode waits for, so arming it from another thread
        // changes the entry and wakes no one.
        int epollFd = -1;
        std::thread thread;
        ~Watch();
    };

    // A watch in the window thread's loop. Its notifier is made, enabled
    // and deleted on the window thread only; `calling` is held around the
    // callback, so that a stop from another thread waits for it to end.
    struct WindowWatch {
        int descriptor = -1;
        WatchCallback callback;
        QSocketNotifier* notifier = nullptr;
        // Armed since the callback began (window thread only): the notifier
        // then stays enabled whatever the callback asked.
        bool armed = true;
        std::mutex calling;
        std::atomic<bool> stopped{false};
    };
    // A window timer kept for reuse once stopped: a QTimer made, connected
    // and deleted for every start would cost the window thread a posted
    // deletion (and a wake of its loop) each time, and the reply timer is
    // started for every request.
    struct WindowTimer;

    Handle StartWindowWatch(const DeviceWatch& device, WatchCallback callback);
    static void OnWindowWatchActivated(const std::shared_ptr<WindowWatch>& watch);
    static void ArmWindowWatch(WindowWatch& watch);
    static void DeleteNotifier(WindowWatch& watch);
    static void RunPeriodic(Periodic& timer);
    static void RunWatch(Watch& watch);
    // Waits for what the mode asks; the event, or nothing (woken, time up).
    static std::optional<WatchEvent> WaitForDevice(Watch& watch, WatchMode mode);
    static void Wake(Watch& watch);
    // Makes the device's epoll entry ask for what `mode` waits for; under
    // the watch's lock.
    static void Register(Watch& watch, WatchMode from, WatchMode to);
    Periodic* FindPeriodic(Handle handle);
    // Joins timers that stopped themselves, except one running this very code.
    void ReapRetired();

    std::atomic<Handle> nextHandle_{1};
    std::mutex mutex_;
    std::map<Handle, std::unique_ptr<Periodic>> periodic_;
    std::map<Handle, std::unique_ptr<Watch>> watches_;
    std::vector<std::unique_ptr<Watch>> retiredWatches_;
    std::map<Handle, std::shared_ptr<WindowWatch>> windowWatches_;
    std::vector<std::unique_ptr<Periodic>> retired_;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::vector<std::unique_ptr<Worker>> workers_;
    std::map<Handle, WindowTimer*> windowTimers_;
    std::vector<std::unique_ptr<WindowTimer>> windowTimerStore_;
    std::vector<WindowTimer*> idleWindowTimers_;
    std::mutex postMutex_;
    std::unique_ptr<QObject> postTarget_;
};
