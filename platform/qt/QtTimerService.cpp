/*
 * Runs periodic ticks, device watches and background work on threads of their own, and window
 * timers and posted calls in Qt's event loop. A watch normally waits on its own thread in epoll or
 * poll; one that asks for the window thread, and is started there with a descriptor, uses a socket
 * notifier instead. mutex_ guards the tables of running items, each threaded item has a mutex for
 * its state, and where both are needed mutex_ is taken first. Stopping removes the item from its
 * table, signals its thread and joins it, except from inside its own callback, where the join is
 * left to ReapRetired.
 */
#include "platform/qt/QtTimerService.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How often a watch without a descriptor looks at its device.
constexpr int kLookMs = 5;

} // namespace

// The thread that builds the service owns this object and so counts as the window thread from then
// on: posted calls run there, and OnWindowThread compares against it.
QtTimerService::QtTimerService() : postTarget_(std::make_unique<QObject>())
{
}

// Threads end first and window objects last, because a callback still running may post to the
// window or call the service. Each table is swapped out under mutex_ and joined without it; a
// callback waiting for that mutex would otherwise block the join for ever.
QtTimerService::~QtTimerService()
{
    // Background work ends by itself (a connect gives up within seconds).
    std::vector<std::unique_ptr<Worker>> workers;
    {
        const std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& worker : workers)
        worker->thread.join();
    std::map<Handle, std::unique_ptr<Periodic>> running;
    {
        const std::lock_guard lock(mutex_);
        running.swap(periodic_);
    }
    for (auto& [handle, timer] : running) {
        {
            // The flag is set under the timer's mutex so that the thread cannot miss it between
            // testing its condition and going to sleep.
            const std::lock_guard lock(timer->mutex);
            timer->stopping = true;
        }
        timer->wake.notify_all();
        if (timer->thread.joinable())
            timer->thread.join();
    }
    std::map<Handle, std::unique_ptr<Watch>> watching;
    {
        const std::lock_guard lock(mutex_);
        watching.swap(watches_);
    }
    for (auto& [handle, watch] : watching) {
        {
            const std::lock_guard lock(watch->mutex);
            watch->stopping = true;
        }
        Wake(*watch);
        if (watch->thread.joinable())
            watch->thread.join();
    }
    // Takes what was stopped from inside its own callback and has not been joined yet.
    ReapRetired();
    // The notifiers are deleted at once, so this has to run on the window thread. The stopped flag
    // and the null pointer turn away whatever still holds a reference to the watch.
    for (auto& [handle, watch] : windowWatches_) {
        watch->stopped = true;
        delete watch->notifier;
        watch->notifier = nullptr;
    }
    windowWatches_.clear();
    // Both lists hold plain pointers into the store, so they are emptied before it.
    windowTimers_.clear();
    idleWindowTimers_.clear();
    windowTimerStore_.clear();
    // Under the lock a concurrent PostToWindow finds either a live target or none. Calls still
    // queued for the target are dropped with it.
    const std::lock_guard lock(postMutex_);
    postTarget_.reset();
}

// The thread of one periodic timer. It holds the timer's mutex except while waiting and during the
// callback, so a tick may suspend, resume or stop its own timer. The first tick comes one full
// period after the start.
void QtTimerService::RunPeriodic(Periodic& timer)
{
    const auto period = std::chrono::milliseconds(timer.periodMs);
    auto due = Clock::now() + period;
    std::unique_lock lock(timer.mutex);
    for (;;) {
        if (timer.suspended) {
            timer.wake.wait(lock, [&timer] { return timer.stopping || !timer.suspended; });
            if (timer.stopping)
                return;
            // Back on the beat: the first multiple of the period still ahead.
            const auto now = Clock::now();
            // With a period of 10, a due time of 100 and a resume at 125, this adds 10 * (25 / 10
            // + 1) = 30 and the next tick is at 130. A resume exactly at 100 gives 110, so there
            // is no tick at the moment of resuming.
            if (due <= now)
                due += period * ((now - due) / period + 1);
            continue;
        }
        // True means stopping or suspended; false means the due time came with neither set, which
        // is the only way to a tick.
        if (timer.wake.wait_until(lock, due, [&timer] { return timer.stopping || timer.suspended; })) {
            if (timer.stopping)
                return;
            continue;
        }
        lock.unlock();
        timer.callback();
        lock.lock();
        // A tick that ran late does not make the next ones come in a burst.
        due += period;
        const auto now = Clock::now();
        // A tick due at 100 with period 10 that ends at 104 is followed by one at 110; if it ends
        // at 135 the next is at 145, and the beat counts from there.
        if (due <= now)
            due = now + period;
    }
}

// The caller holds mutex_ for as long as it uses the pointer, since StopPeriodic may otherwise
// take the timer away.
QtTimerService::Periodic* QtTimerService::FindPeriodic(Handle handle)
{
    const auto it = periodic_.find(handle);
    return it == periodic_.end() ? nullptr : it->second.get();
}

// Does not wait for a tick that is already running: that one finishes, and the thread sees the
// flag before the next. An unknown handle is ignored.
void QtTimerService::SuspendPeriodic(Handle handle)
{
    const std::lock_guard lock(mutex_);
    Periodic* timer = FindPeriodic(handle);
    if (timer == nullptr)
        return;
    {
        const std::lock_guard timerLock(timer->mutex);
        timer->suspended = true;
    }
    timer->wake.notify_all();
}

void QtTimerService::ResumePeriodic(Handle handle)
{
    const std::lock_guard lock(mutex_);
    Periodic* timer = FindPeriodic(handle);
    if (timer == nullptr)
        return;
    {
        const std::lock_guard timerLock(timer->mutex);
        // A timer that is not suspended keeps its beat and its thread is not woken.
        if (!timer->suspended)
            return;
        timer->suspended = false;
    }
    timer->wake.notify_all();
}

// Runs after the thread has been joined, since the thread waits on both descriptors. The device's
// own descriptor is not closed here and stays with whoever opened it.
QtTimerService::Watch::~Watch()
{
    if (epollFd >= 0)
        ::close(epollFd);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

// Moves the device's epoll entry from one mode to another; the caller holds the watch's mutex and
// sets watch.mode to match. Armed to Quiet modifies the entry to ask for nothing, Quiet to Resting
// removes it, and Resting to Armed adds it again. Without an epoll set there is nothing to do, as
// poll is given the mode on each wait.
void QtTimerService::Register(Watch& watch, WatchMode from, WatchMode to)
{
    if (watch.epollFd < 0 || from == to)
        return;
    epoll_event entry{};
    // Quiet asks for nothing: a hang-up or an error is reported all the same.
    entry.events = to == WatchMode::Armed ? static_cast<std::uint32_t>(EPOLLIN) : 0U;
    entry.data.fd = watch.device.descriptor;
    // Resting leaves the set, so that a hang-up already seen stops waking.
    if (to == WatchMode::Resting)
        ::epoll_ctl(watch.epollFd, EPOLL_CTL_DEL, watch.device.descriptor, nullptr);
    else if (from == WatchMode::Resting)
        ::epoll_ctl(watch.epollFd, EPOLL_CTL_ADD, watch.device.descriptor, &entry);
    else
        ::epoll_ctl(watch.epollFd, EPOLL_CTL_MOD, watch.device.descriptor, &entry);
}

void QtTimerService::Wake(Watch& watch)
{
    const std::uint64_t one = 1;
    // A full counter wakes the thread as well as one more would.
    [[maybe_unused]] const ssize_t written = ::write(watch.wakeFd, &one, sizeof one);
}

// Waits once and returns what happened to the device, or nothing when the caller should read the
// state again: after a wake, an interruption or a look that found no change. It runs without the
// watch's mutex, so the mode passed in may be out of date by the time it returns.
std::optional<ITimerService::WatchEvent> QtTimerService::WaitForDevice(Watch& watch, WatchMode mode)
{
    if (watch.epollFd >= 0) {
        // Two entries are enough: the set holds the wake descriptor and at most the device.
        epoll_event events[2];
        const int n = ::epoll_wait(watch.epollFd, events, 2, -1);
        if (n < 0)
            return std::nullopt; // interrupted: look again
        std::optional<WatchEvent> event;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.fd == watch.wakeFd) {
                // Reading sets the counter back to zero, so several wakes count as one. A device
                // event in the same batch may be dropped here, because epoll reports it again on
                // the next wait for as long as it holds.
                std::uint64_t wakes = 0;
                [[maybe_unused]] const ssize_t taken = ::read(watch.wakeFd, &wakes, sizeof wakes);
                return std::nullopt;
            }
            // A hang-up wins over bytes that are still readable.
            if ((events[i].events & (EPOLLHUP | EPOLLERR)) != 0)
                event = WatchEvent::Gone;
            else if ((events[i].events & EPOLLIN) != 0 && !event)
                event = WatchEvent::Readable;
        }
        // The entry may have changed since the wait began: the mode now
        // decides, as the caller reads it again under the lock.
        return event;
    }
    // Reached without an epoll set: either epoll did not take the device or the device has no
    // descriptor and is asked through its functions every few milliseconds.
    const bool onDescriptor = watch.device.descriptor >= 0;
    pollfd fds[2] = {{watch.wakeFd, POLLIN, 0}, {watch.device.descriptor, 0, 0}};
    // While resting only the wake descriptor is waited for, without a time limit.
    nfds_t count = 1;
    int timeout = -1;
    if (mode != WatchMode::Resting) {
        if (onDescriptor) {
            // Quiet, only a hang-up or an error wakes: poll reports those
            // whatever was asked for.
            fds[1].events = mode == WatchMode::Armed ? POLLIN : 0;
            count = 2;
        } else {
            timeout = kLookMs;
        }
    }
    if (::poll(fds, count, timeout) < 0)
        return std::nullopt; // interrupted: look again
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] const ssize_t taken = ::read(watch.wakeFd, &wakes, sizeof wakes);
        return std::nullopt;
    }
    if (mode == WatchMode::Resting)
        return std::nullopt;
    if (onDescriptor) {
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            return WatchEvent::Gone;
        if (mode == WatchMode::Armed && (fds[1].revents & POLLIN) != 0)
            return WatchEvent::Readable;
        return std::nullopt;
    }
    // Asked before readable, so that a device that has gone is reported as gone even if it also
    // claims to have data.
    if (watch.device.gone())
        return WatchEvent::Gone;
    if (mode == WatchMode::Armed && watch.device.readable())
        return WatchEvent::Readable;
    return std::nullopt;
}

// The thread of one watch: read the mode, wait, check the event against the mode as it is now,
// lower the mode, call back. Each event is delivered once per arming, and the thread ends at the
// first look that finds stopping set.
void QtTimerService::RunWatch(Watch& watch)
{
    for (;;) {
        WatchMode mode = WatchMode::Armed;
        {
            const std::lock_guard lock(watch.mutex);
            if (watch.stopping)
                return;
            mode = watch.mode;
        }
        const std::optional<WatchEvent> event = WaitForDevice(watch, mode);
        if (!event)
            continue;
        {
            const std::lock_guard lock(watch.mutex);
            if (watch.stopping)
                return;
            // A readable device counts only while armed, a hang-up unless
            // resting.
            if (watch.mode == WatchMode::Resting || (*event == WatchEvent::Readable && watch.mode != WatchMode::Armed))
                continue;
            // Set before the call, so that an arm made meanwhile stands.
            const WatchMode next = *event == WatchEvent::Gone ? WatchMode::Resting : WatchMode::Quiet;
            // Without the step down to Quiet, bytes not yet read would wake the thread again and
            // again. After a hang-up the same holds for the hang-up itself, hence Resting.
            Register(watch, watch.mode, next);
            watch.mode = next;
        }
        // No lock is held here, so the callback may arm or stop its own watch. True arms it again;
        // false leaves the mode as it is, which is Armed if ArmWatch was called meanwhile.
        if (watch.callback(*event)) {
            const std::lock_guard lock(watch.mutex);
            Register(watch, watch.mode, WatchMode::Armed);
            watch.mode = WatchMode::Armed;
        }
    }
}

ITimerService::Handle QtTimerService::StartWatch(const DeviceWatch& device, WatchCallback callback)
{
    // A device needs either a descriptor or both functions to ask it with. 0 is the answer for a
    // watch that could not be started.
    if (!callback || (device.descriptor < 0 && (!device.readable || !device.gone)))
        return 0;
    if (device.onWindowThread && device.descriptor >= 0 && OnWindowThread())
        return StartWindowWatch(device, std::move(callback));
    ReapRetired();
    auto watch = std::make_unique<Watch>();
    watch->device = device;
    watch->callback = std::move(callback);
    // Lets other threads interrupt the wait. Non-blocking, so that neither a write to a full
    // counter nor a read of an empty one can hang.
    watch->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch->wakeFd < 0)
        return 0;
    if (device.descriptor >= 0) {
        watch->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = watch->wakeFd;
        epoll_event entry{};
        entry.events = EPOLLIN;
        entry.data.fd = device.descriptor;
        if (watch->epollFd < 0 || ::epoll_ctl(watch->epollFd, EPOLL_CTL_ADD, watch->wakeFd, &wake) != 0 ||
            ::epoll_ctl(watch->epollFd, EPOLL_CTL_ADD, device.descriptor, &entry) != 0) {
            // Waiting in poll() does as well, at the cost of a wake per arm.
            if (watch->epollFd >= 0)
                ::close(watch->epollFd);
            // -1 sends Register and WaitForDevice down the poll path. Some descriptors get here by
            // nature: epoll refuses regular files, which poll accepts.
            watch->epollFd = -1;
        }
    }
    Watch& ref = *watch;
    const Handle handle = nextHandle_++;
    // Held until the watch is in the table, so a StopWatch or ArmWatch from the first callback
    // waits and then finds it.
    const std::lock_guard lock(mutex_);
    ref.thread = std::thread([&ref] { RunWatch(ref); });
    watches_[handle] = std::move(watch);
    return handle;
}

// The dispatcher is checked as well because a socket notifier does nothing on a thread without
// one.
bool QtTimerService::OnWindowThread() const
{
    return postTarget_ && postTarget_->thread() == QThread::currentThread() &&
           QAbstractEventDispatcher::instance() != nullptr;
}

ITimerService::Handle QtTimerService::StartWindowWatch(const DeviceWatch& device, WatchCallback callback)
{
    auto watch = std::make_shared<WindowWatch>();
    watch->descriptor = device.descriptor;
    watch->callback = std::move(callback);
    // A child of the post target: whatever is left goes with the service.
    watch->notifier = new QSocketNotifier(device.descriptor, QSocketNotifier::Read, postTarget_.get());
    // The weak pointer keeps the connection from holding the watch alive, while the locked one
    // keeps it alive through a callback that stops it.
    QObject::connect(watch->notifier, &QSocketNotifier::activated, watch->notifier,
                     [weak = std::weak_ptr<WindowWatch>(watch)] {
                         if (const std::shared_ptr<WindowWatch> held = weak.lock())
                             OnWindowWatchActivated(held);
                     });
    watch->notifier->setEnabled(true);
    const Handle handle = nextHandle_++;
    const std::lock_guard lock(mutex_);
    windowWatches_[handle] = std::move(watch);
    return handle;
}

void QtTimerService::OnWindowWatchActivated(const std::shared_ptr<WindowWatch>& watch)
{
    if (watch->stopped || watch->notifier == nullptr)
        return;
    // The loop reports bytes, a hang-up and an error alike: ask which.
    pollfd device{watch->descriptor, POLLIN, 0};
    // A zero timeout never holds up the window. No result means the event has passed, and the
    // notifier stays enabled for the next one.
    if (::poll(&device, 1, 0) <= 0)
        return;
    WatchEvent event = WatchEvent::Readable;
    if ((device.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        event = WatchEvent::Gone;
    else if ((device.revents & POLLIN) == 0)
        return;
    // Cleared before the callback, so that finding it set afterwards means ArmWatch was called in
    // between.
    watch->armed = false;
    bool again = false;
    {
        // A StopWatch from another thread takes the same mutex, so it returns only after this
        // callback has ended; a later event stops at the check below.
        const std::lock_guard lock(watch->calling);
        if (watch->stopped)
            return;
        again = watch->callback(event);
    }
    // Left enabled while the callback wants more or armed it meanwhile: the
    // loop's set of descriptors is not changed for every reply.
    if (!again && !watch->armed && !watch->stopped && watch->notifier != nullptr)
        watch->notifier->setEnabled(false);
}

// Runs on the window thread, directly or queued by ArmWatch. A queued call may arrive after the
// watch was stopped, which the check covers.
void QtTimerService::ArmWindowWatch(WindowWatch& watch)
{
    watch.armed = true;
    if (!watch.stopped && watch.notifier != nullptr)
        watch.notifier->setEnabled(true);
}

void QtTimerService::DeleteNotifier(WindowWatch& watch)
{
    if (watch.notifier == nullptr)
        return;
    watch.notifier->setEnabled(false);
    // It may be the notifier whose signal is being handled right now.
    watch.notifier->deleteLater();
    watch.notifier = nullptr;
}

void QtTimerService::ArmWatch(Handle handle)
{
    // Keeps the watch in its table, and so alive, until it has been armed. Arming an unknown or
    // stopped handle does nothing.
    const std::lock_guard lock(mutex_);
    if (const auto it = windowWatches_.find(handle); it != windowWatches_.end()) {
        if (OnWindowThread())
            ArmWindowWatch(*it->second);
        else
            QMetaObject::invokeMethod(
                postTarget_.get(), [watch = it->second] { ArmWindowWatch(*watch); }, Qt::QueuedConnection);
        return;
    }
    const auto it = watches_.find(handle);
    if (it == watches_.end())
        return;
    Watch& watch = *it->second;
    {
        const std::lock_guard watchLock(watch.mutex);
        if (watch.mode == WatchMode::Armed)
            return;
        Register(watch, watch.mode, WatchMode::Armed);
        watch.mode = WatchMode::Armed;
        // The thread waiting in epoll_wait sees the changed entry by itself.
        if (watch.epollFd >= 0)
            return;
    }
    // A thread in poll still waits with the events it was given at the start, so it has to begin
    // again with the new mode.
    Wake(watch);
}

void QtTimerService::StopWatch(Handle handle)
{
    std::shared_ptr<WindowWatch> windowWatch;
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = windowWatches_.find(handle); it != windowWatches_.end()) {
            windowWatch = std::move(it->second);
            windowWatches_.erase(it);
        }
    }
    if (windowWatch) {
        if (OnWindowThread()) {
            // Callbacks run on this thread only: none is running, or this
            // is inside it, which then ends as it is.
            windowWatch->stopped = true;
            DeleteNotifier(*windowWatch);
            return;
        }
        {
            // Waits for a callback running on the window thread.
            const std::lock_guard lock(windowWatch->calling);
            windowWatch->stopped = true;
        }
        // A notifier may be handled only on its own thread, so the deletion is queued there.
        // Without a post target it has already gone, being that object's child.
        const std::lock_guard lock(postMutex_);
        if (postTarget_)
            QMetaObject::invokeMethod(
                postTarget_.get(), [windowWatch] { DeleteNotifier(*windowWatch); }, Qt::QueuedConnection);
        return;
    }
    std::unique_ptr<Watch> watch;
    {
        const std::lock_guard lock(mutex_);
        const auto it = watches_.find(handle);
        if (it == watches_.end())
            return;
        watch = std::move(it->second);
        watches_.erase(it);
    }
    {
        const std::lock_guard lock(watch->mutex);
        watch->stopping = true;
    }
    Wake(*watch);
    // A thread cannot join itself, and RunWatch still uses the watch after the callback returns,
    // so the object is kept until another thread reaps it.
    if (watch->thread.get_id() == std::this_thread::get_id()) {
        const std::lock_guard lock(mutex_);
        retiredWatches_.push_back(std::move(watch));
        return;
    }
    watch->thread.join();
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

// Once this returns on another thread, no tick is running and none will come. The entry leaves the
// table first, so a second stop of the same handle finds nothing.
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

// Joins the threads that were stopped from inside their own callbacks. It is called when a
// threaded timer or watch starts and at the end of the service, so they do not pile up.
void QtTimerService::ReapRetired()
{
    std::vector<std::unique_ptr<Periodic>> done;
    std::vector<std::unique_ptr<Watch>> doneWatches;
    const auto take = [](auto& retired, auto& into) {
        for (auto it = retired.begin(); it != retired.end();) {
            // The caller may itself be one of the retired threads, starting something new after
            // stopping itself; its entry stays for a later round.
            if ((*it)->thread.get_id() == std::this_thread::get_id()) {
                ++it;
                continue;
            }
            into.push_back(std::move(*it));
            it = retired.erase(it);
        }
    };
    {
        const std::lock_guard lock(mutex_);
        take(retired_, done);
        take(retiredWatches_, doneWatches);
    }
    // Joined without mutex_, because a callback that is just finishing may still need it.
    for (auto& timer : done)
        timer->thread.join();
    for (auto& watch : doneWatches)
        watch->thread.join();
}

struct QtTimerService::WindowTimer {
    QTimer timer;
    // Held by the tick while it runs, so a stop from inside it is safe.
    std::shared_ptr<Callback> callback;
};

// Window timers take no lock, so they are started and stopped on the window thread only. A stopped
// timer is used again with its connection in place, and the callback is looked up at each tick.
ITimerService::Handle QtTimerService::StartWindowTimer(int periodMs, Callback callback)
{
    if (periodMs <= 0 || !callback)
        return 0;
    const Handle handle = nextHandle_++;
    WindowTimer* timer = nullptr;
    if (!idleWindowTimers_.empty()) {
        timer = idleWindowTimers_.back();
        idleWindowTimers_.pop_back();
    } else {
        windowTimerStore_.push_back(std::make_unique<WindowTimer>());
        timer = windowTimerStore_.back().get();
        // Qt's default timer type may shift a tick by up to five percent of the interval.
        timer->timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer->timer, &QTimer::timeout, &timer->timer, [timer] {
            if (const std::shared_ptr<Callback> held = timer->callback)
                (*held)();
        });
    }
    timer->callback = std::make_shared<Callback>(std::move(callback));
    timer->timer.setInterval(periodMs);
    windowTimers_[handle] = timer;
    timer->timer.start();
    return handle;
}

void QtTimerService::StopWindowTimer(Handle handle)
{
    const auto it = windowTimers_.find(handle);
    if (it == windowTimers_.end())
        return;
    WindowTimer* timer = it->second;
    windowTimers_.erase(it);
    timer->timer.stop();
    timer->callback.reset();
    // The QTimer is kept rather than deleted, since this may be running inside its own timeout
    // signal.
    idleWindowTimers_.push_back(timer);
}

void QtTimerService::PostToWindow(Callback fn)
{
    if (!fn)
        return;
    const std::lock_guard lock(postMutex_);
    if (!postTarget_)
        return;
    // Queued even when called on the window thread, so fn never runs before this returns.
    QMetaObject::invokeMethod(postTarget_.get(), std::move(fn), Qt::QueuedConnection);
}

// Runs the work once on a new thread. Finished threads are joined at the next call or when the
// service ends; there is no handle to stop one by.
bool QtTimerService::RunInBackground(Callback work)
{
    if (!work)
        return false;
    std::vector<std::unique_ptr<Worker>> finished;
    const std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        if ((*it)->done) {
            finished.push_back(std::move(*it));
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    // The flag is the last thing a worker sets, so these joins take next to no time even with
    // mutex_ held.
    for (auto& worker : finished)
        worker->thread.join();
    auto worker = std::make_unique<Worker>();
    // The reference stays good when the list grows or shrinks, as the list moves only the
    // pointers.
    Worker& ref = *worker;
    ref.thread = std::thread([&ref, work = std::move(work)] {
        work();
        ref.done = true;
    });
    workers_.push_back(std::move(worker));
    return true;
}

// Counted from the steady clock's own start, so only differences between two values mean anything;
// changing the system time does not affect them.
std::int64_t QtTimerService::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
