#pragma once

#include "platform/Timers.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;
class QTimer;

// Timers over the operating system: each periodic timer runs on a thread of
// its own, paced by the steady clock, so a slow callback delays only its own
// timer; window timers are QTimers, started and stopped on the window
// thread; posts are queued calls on the thread that made the service (the
// window thread).
class QtTimerService final : public ITimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    QtTimerService(const QtTimerService&) = delete;
    QtTimerService& operator=(const QtTimerService&) = delete;

    Handle StartPeriodic(int periodMs, Callback callback) override;
    void StopPeriodic(Handle handle) override;
    Handle StartWindowTimer(int periodMs, Callback callback) override;
    void StopWindowTimer(Handle handle) override;
    void PostToWindow(Callback fn) override;
    std::int64_t NowMs() const override;

private:
    struct Periodic {
        int periodMs = 0;
        Callback callback;
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
        std::thread thread;
    };

    static void RunPeriodic(Periodic& timer);
    // Joins timers that stopped themselves, except one running this very code.
    void ReapRetired();

    std::atomic<Handle> nextHandle_{1};
    std::mutex mutex_;
    std::map<Handle, std::unique_ptr<Periodic>> periodic_;
    std::vector<std::unique_ptr<Periodic>> retired_;
    std::map<Handle, QTimer*> windowTimers_;
    std::mutex postMutex_;
    std::unique_ptr<QObject> postTarget_;
};
