#include "platform/qt/QtTimerService.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

QtTimerService::QtTimerService() : postTarget_(std::make_unique<QObject>())
{
}

QtTimerService::~QtTimerService()
{
    std::map<Handle, std::unique_ptr<Periodic>> running;
    {
        const std::lock_guard lock(mutex_);
        running.swap(periodic_);
    }
    for (auto& [handle, timer] : running) {
        {
            const std::lock_guard lock(timer->mutex);
            timer->stopping = true;
        }
        timer->wake.notify_all();
        if (timer->thread.joinable())
            timer->thread.join();
    }
    ReapRetired();
    for (auto& [handle, timer] : windowTimers_)
        delete timer;
    const std::lock_guard lock(postMutex_);
    postTarget_.reset();
}

void QtTimerService::RunPeriodic(Periodic& timer)
{
    const auto period = std::chrono::milliseconds(timer.periodMs);
    auto due = Clock::now() + period;
    std::unique_lock lock(timer.mutex);
    for (;;) {
        if (timer.wake.wait_until(lock, due, [&timer] { return timer.stopping; }))
            return;
        lock.unlock();
        timer.callback();
        lock.lock();
        // A tick that ran late does not make the next ones come in a burst.
        due += period;
        const auto now = Clock::now();
        if (due <= now)
            due = now + period;
    }
}

ITimerService::Handle QtTimerService::StartPeriodic(int periodMs, Callback callback)
{
    if (periodMs <= 0 || !callback)
        return 0;
    ReapRetired();
    auto timer = std::make_unique<Periodic>();
    timer->periodMs = periodMs;
    timer->callback = std::move(callback);
    Periodic& ref = *timer;
    const Handle handle = nextHandle_++;
    // The thread starts under the lock, so a Stop from the first tick finds it.
    const std::lock_guard lock(mutex_);
    ref.thread = std::thread([&ref] { RunPeriodic(ref); });
    periodic_[handle] = std::move(timer);
    return handle;
}

void QtTimerService::StopPeriodic(Handle handle)
{
    std::unique_ptr<Periodic> timer;
    {
        const std::lock_guard lock(mutex_);
        const auto it = periodic_.find(handle);
        if (it == periodic_.end())
            return;
        timer = std::move(it->second);
        periodic_.erase(it);
    }
    {
        const std::lock_guard lock(timer->mutex);
        timer->stopping = true;
    }
    timer->wake.notify_all();
    if (timer->thread.get_id() == std::this_thread::get_id()) {
        // Inside its own callback: the tick finishes, no further one comes;
        // the thread is joined later from another thread.
        const std::lock_guard lock(mutex_);
        retired_.push_back(std::move(timer));
        return;
    }
    timer->thread.join();
}

void QtTimerService::ReapRetired()
{
    std::vector<std::unique_ptr<Periodic>> done;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->thread.get_id() == std::this_thread::get_id()) {
                ++it;
                continue;
            }
            done.push_back(std::move(*it));
            it = retired_.erase(it);
        }
    }
    for (auto& timer : done)
        timer->thread.join();
}

ITimerService::Handle QtTimerService::StartWindowTimer(int periodMs, Callback callback)
{
    if (periodMs <= 0 || !callback)
        return 0;
    const Handle handle = nextHandle_++;
    auto* timer = new QTimer;
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(periodMs);
    QObject::connect(timer, &QTimer::timeout, timer, [cb = std::move(callback)] { cb(); });
    windowTimers_[handle] = timer;
    timer->start();
    return handle;
}

void QtTimerService::StopWindowTimer(Handle handle)
{
    const auto it = windowTimers_.find(handle);
    if (it == windowTimers_.end())
        return;
    QTimer* timer = it->second;
    windowTimers_.erase(it);
    timer->stop();
    // It may be the timer whose callback is running right now.
    timer->deleteLater();
}

void QtTimerService::PostToWindow(Callback fn)
{
    if (!fn)
        return;
    const std::lock_guard lock(postMutex_);
    if (!postTarget_)
        return;
    QMetaObject::invokeMethod(postTarget_.get(), std::move(fn), Qt::QueuedConnection);
}

std::int64_t QtTimerService::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
