/*
 * Queues frames and writes them from the head, pausing after one that needs a reply. Senders
 * append entries or rewrite waiting ones; Tick and WriteNow write from the front, and
 * ReleaseAwaited, TimeOutAwaited or a later Tick removes an awaited head. While ready_ is false
 * that head is still in the queue, which is why Tick may read it unchecked. The mutex is not
 * recursive and stays held during the callbacks, so none of them may call back into the queue.
 */
#include "comm/SendQueue.h"

#include "comm/Frames.h"

#include <algorithm>
#include <iterator>

void CSendQueue::Enqueue(std::span<const std::uint8_t> frame, bool noReply)
{
    std::lock_guard lock(mutex_);
    AppendLocked(Entry{{frame.begin(), frame.end()}, noReply, std::nullopt});
}

bool CSendQueue::EnqueueSetting(std::span<const std::uint8_t> frame, const Setting& setting)
{
    std::lock_guard lock(mutex_);
    // Every entry but an awaited head is unsent; an awaited head is never a
    // setting, so the walk stops there at the latest.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        // With A=1, B=2 waiting at one address, a new A=3 walks past B and rewrites the first
        // entry, giving A=3, B=2. Had a frame without a setting followed A=1, the walk would stop
        // there and A=3 would be appended.
        if (!it->setting || (it->setting->parameter == setting.parameter && it->setting->address != setting.address))
            break;
        if (*it->setting == setting) {
            it->bytes.assign(frame.begin(), frame.end());
            return true;
        }
    }
    AppendLocked(Entry{{frame.begin(), frame.end()}, true, setting, generation_});
    return false;
}

CSendQueue::Latest CSendQueue::EnqueueLatest(std::span<const std::uint8_t> frame, const Setting& setting)
{
    std::lock_guard lock(mutex_);
    const auto sameParameter = [&setting](const Entry& entry) {
        return entry.setting && entry.setting->parameter == setting.parameter;
    };
    // The waiting frame this one may take the place of, as EnqueueSetting
    // finds it.
    auto place = entries_.rend();
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->setting || (it->setting->parameter == setting.parameter && it->setting->address != setting.address))
            break;
        if (*it->setting == setting) {
            place = it;
            break;
        }
    }
    // What the line will have carried for the parameter before the entries
    // from `from` on (walking towards the head): the nearest queued frame for
    // it ahead, else the last one written; nothing known past a frame that
    // is no value.
    const auto carriedBefore = [&](std::deque<Entry>::reverse_iterator from) -> const std::vector<std::uint8_t>* {
        for (auto it = from; it != entries_.rend(); ++it) {
            if (!it->setting)
                return nullptr;
            if (sameParameter(*it))
                return &it->bytes;
        }
        const auto written = written_.find(setting.parameter);
        return written == written_.end() ? nullptr : &written->second;
    };
    // Whole frames are compared, not just the values in them.
    const auto carries = [&frame](const std::vector<std::uint8_t>* bytes) {
        return bytes != nullptr && std::equal(bytes->begin(), bytes->end(), frame.begin(), frame.end());
    };
    if (place != entries_.rend()) {
        // The search starts one entry nearer the head, so the waiting frame is not compared with
        // itself. If 5 was written and 7 waits, a new 5 removes the 7, while a new 8 replaces it.
        if (carries(carriedBefore(std::next(place)))) {
            // A reverse iterator's base() is one element further back, so next() is needed to
            // erase `place` itself.
            entries_.erase(std::next(place).base());
            return Latest::Withdrawn;
        }
        place->bytes.assign(frame.begin(), frame.end());
        // The bytes are new, so they count as queued now and may be noted in written_ when they go
        // out.
        place->generation = generation_;
        return Latest::Replaced;
    }
    if (carries(carriedBefore(entries_.rbegin())))
        return Latest::Unneeded;
    AppendLocked(Entry{{frame.begin(), frame.end()}, true, setting, generation_});
    return Latest::Appended;
}

void CSendQueue::ForgetWritten()
{
    std::lock_guard lock(mutex_);
    written_.clear();
    ++generation_;
}

void CSendQueue::AppendLocked(Entry entry)
{
    // The new entry goes in first, so the 65th makes one go. The queue then has more than one
    // entry, and the one behind an awaited head exists.
    entries_.push_back(std::move(entry));
    if (entries_.size() <= kCapacity)
        return;
    // The awaited head is still referred to by the pacer: drop the oldest
    // entry behind it instead.
    const auto oldest = ready_ ? entries_.begin() : entries_.begin() + 1;
    entries_.erase(oldest);
    ++dropped_;
}

std::size_t CSendQueue::Dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

void CSendQueue::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    written_.clear();
    ++generation_;
    ready_ = true;
    waitTicks_ = 0;
}

void CSendQueue::ReleaseAwaited()
{
    std::lock_guard lock(mutex_);
    if (!ready_)
        ReleaseHeadLocked();
}

void CSendQueue::ReleaseHeadLocked()
{
    if (!entries_.empty())
        entries_.pop_front();
    ready_ = true;
}

void CSendQueue::WriteHeadLocked(const Writer& write)
{
    const Entry& head = entries_.front();
    write(head.bytes);
    // A value queued before ForgetWritten goes out but is not noted, so the same value queued
    // later is not taken for one already carried.
    if (head.setting && head.generation == generation_)
        written_[head.setting->parameter] = head.bytes;
}

bool CSendQueue::WriteNow(const Writer& write, const MayWrite& mayWrite)
{
    std::lock_guard lock(mutex_);
    bool wrote = false;
    // Unlike in Tick, `mayWrite` is called untested and must hold a function.
    while (ready_ && !entries_.empty() && mayWrite(entries_.front().bytes.size())) {
        WriteHeadLocked(write);
        wrote = true;
        if (!entries_.front().noReply) {
            ready_ = false;
            waitTicks_ = 0;
            break;
        }
        entries_.pop_front();
    }
    return wrote;
}

std::optional<std::uint8_t> CSendQueue::TimeOutAwaited()
{
    std::lock_guard lock(mutex_);
    if (ready_ || entries_.empty())
        return std::nullopt;
    const std::vector<std::uint8_t>& awaited = entries_.front().bytes;
    const std::uint8_t device =
        awaited.size() > frames::kDevicePosition ? awaited[frames::kDevicePosition] : frames::kAll;
    // The device byte is copied before this, since releasing the head frees the bytes `awaited`
    // refers to.
    ReleaseHeadLocked();
    return device;
}

std::optional<std::uint8_t> CSendQueue::Tick(const Writer& write, const std::function<void()>& whenIdle,
                                             const MayWrite& mayWrite)
{
    std::lock_guard lock(mutex_);
    std::optional<std::uint8_t> timedOut;
    if (!ready_) {
        // The count is compared before it rises: ticks 1 to 20 after the write see 0 to 19 and
        // return, and the 21st sees 20 and gives up. That same tick then goes on to write what
        // waits behind.
        if (waitTicks_++ < kWaitTicks)
            return std::nullopt;
        const std::vector<std::uint8_t>& awaited = entries_.front().bytes;
        timedOut = awaited.size() > frames::kDevicePosition ? awaited[frames::kDevicePosition] : frames::kAll;
        ReleaseHeadLocked();
    }
    while (!entries_.empty()) {
        const Entry& head = entries_.front();
        // The line is full: the rest waits here, where it can still be
        // replaced, rather than in the driver.
        if (mayWrite && !mayWrite(head.bytes.size()))
            return timedOut;
        WriteHeadLocked(write);
        // The entry stays in place, so the frames behind it are held until it is released.
        if (!head.noReply) {
            ready_ = false;
            waitTicks_ = 0;
            return timedOut;
        }
        entries_.pop_front();
    }
    // Reached only with the queue empty and no reply awaited, as the other ways out of the loop
    // return.
    if (whenIdle)
        whenIdle();
    return timedOut;
}

bool CSendQueue::Ready() const
{
    std::lock_guard lock(mutex_);
    return ready_;
}

std::size_t CSendQueue::Size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::vector<std::vector<std::uint8_t>> CSendQueue::Frames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::uint8_t>> frames;
    for (const Entry& entry : entries_)
        frames.push_back(entry.bytes);
    return frames;
}
