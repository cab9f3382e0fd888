/*
 * Keeps two byte stores, one for each direction, and a session number that decides which device
 * end may use them. The peer's Send fills the store that Read empties, and Write fills the one
 * that TakeWritten empties. The public methods take the one mutex, and device calls check their
 * session under it before touching anything. Unplug and Detach both end a session by zeroing
 * session_, after which the old number no longer matches.
 */
#include "platform/fake/FakeSerialLine.h"

#include <algorithm>
#include <utility>

void FakeSerialLine::Send(std::span<const std::uint8_t> bytes)
{
    std::lock_guard lock(mutex_);
    toDevice_.insert(toDevice_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> FakeSerialLine::TakeWritten()
{
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector under the lock, so a write falls either in this result or in the
    // next one, not in both or neither.
    return std::exchange(fromDevice_, {});
}

std::vector<std::uint8_t> FakeSerialLine::Written() const
{
    std::lock_guard lock(mutex_);
    return fromDevice_;
}

void FakeSerialLine::SetResponder(Responder responder)
{
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void FakeSerialLine::InjectErrors(std::uint32_t bits)
{
    std::lock_guard lock(mutex_);
    // Bits add up until QueryStatus collects them: injecting 1 and then 4 reports 5 once.
    errors_ |= bits;
}

void FakeSerialLine::Unplug()
{
    std::lock_guard lock(mutex_);
    present_ = false;
    // An end opened before the plug was pulled stays dead.
    session_ = 0;
    // Only unread input is lost. What the device wrote and any injected errors stay for the test
    // to see.
    toDevice_.clear();
}

void FakeSerialLine::Plug()
{
    std::lock_guard lock(mutex_);
    present_ = true;
}

void FakeSerialLine::SetBusy(bool busy)
{
    std::lock_guard lock(mutex_);
    busy_ = busy;
}

void FakeSerialLine::FailOpen(SerialOpenError reason)
{
    std::lock_guard lock(mutex_);
    openFailure_ = reason;
}

void FakeSerialLine::FailConfigure(bool fail)
{
    std::lock_guard lock(mutex_);
    failConfigure_ = fail;
}

bool FakeSerialLine::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return session_ != 0;
}

int FakeSerialLine::OpenCount() const
{
    std::lock_guard lock(mutex_);
    return opens_;
}

int FakeSerialLine::PurgeCount() const
{
    std::lock_guard lock(mutex_);
    return purges_;
}

int FakeSerialLine::DrainCount() const
{
    std::lock_guard lock(mutex_);
    return drains_;
}

LineSettings FakeSerialLine::Settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

std::size_t FakeSerialLine::Pending() const
{
    std::lock_guard lock(mutex_);
    return toDevice_.size();
}

// Tries the reasons in order: an absent line hides a busy one, and both hide the failure set by
// FailOpen. Input sent before the open is kept, so the new session can read it.
int FakeSerialLine::Attach(SerialOpenError& why)
{
    std::lock_guard lock(mutex_);
    why = SerialOpenError::None;
    if (!present_)
        why = SerialOpenError::NoSuchDevice;
    else if (busy_ || session_ != 0)
        why = SerialOpenError::InUse;
    else
        why = openFailure_;
    if (why != SerialOpenError::None)
        return 0;
    // Numbers are not reused: if session 1 is unplugged and the line is plugged and opened again,
    // the new end gets 2, and calls that still carry 1 keep failing.
    session_ = ++lastSession_;
    ++opens_;
    return session_;
}

bool FakeSerialLine::Gone(int session) const
{
    std::lock_guard lock(mutex_);
    // Session 0 means never opened, which does not count as gone.
    return session != 0 && !LiveLocked(session);
}

bool FakeSerialLine::Detach(int session)
{
    std::lock_guard lock(mutex_);
    // A stale number must not close a session that was opened later by another end.
    if (session == 0 || session != session_)
        return false;
    session_ = 0;
    return true;
}

bool FakeSerialLine::Configure(int session, const LineSettings& settings)
{
    std::lock_guard lock(mutex_);
    if (!LiveLocked(session) || failConfigure_)
        return false;
    settings_ = settings;
    return true;
}

int FakeSerialLine::Read(int session, std::uint8_t* buffer, int count)
{
    std::lock_guard lock(mutex_);
    if (!LiveLocked(session) || count <= 0)
        return 0;
    // Takes what is there without waiting: with 3 bytes queued and a count of 10 it returns 3, and
    // with none queued it returns 0. The count is known to be positive here, so the cast to an
    // unsigned size cannot wrap.
    const std::size_t n = std::min(toDevice_.size(), static_cast<std::size_t>(count));
    std::copy_n(toDevice_.begin(), n, buffer);
    toDevice_.erase(toDevice_.begin(), toDevice_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
}

int FakeSerialLine::Write(int session, const std::uint8_t* buffer, int count)
{
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        if (!LiveLocked(session) || count < 0)
            return -1;
        fromDevice_.insert(fromDevice_.end(), buffer, buffer + count);
        // Copied under the lock and called after it is released, since the mutex is not recursive
        // and a responder that calls Send would otherwise lock it twice. The copy also stays valid
        // if SetResponder replaces the original meanwhile.
        responder = responder_;
    }
    if (responder)
        responder({buffer, static_cast<std::size_t>(count)});
    return count;
}

bool FakeSerialLine::Purge(int session)
{
    std::lock_guard lock(mutex_);
    if (!LiveLocked(session))
        return false;
    // Drops unread input only; bytes already written and pending error bits remain.
    toDevice_.clear();
    ++purges_;
    return true;
}

bool FakeSerialLine::Drain(int session)
{
    std::lock_guard lock(mutex_);
    if (!LiveLocked(session))
        return false;
    ++drains_;
    return true;
}

bool FakeSerialLine::HasInput(int session) const
{
    std::lock_guard lock(mutex_);
    return LiveLocked(session) && (!toDevice_.empty() || errors_ != 0);
}

bool FakeSerialLine::QueryStatus(int session, std::uint32_t& errors, std::uint32_t& pending)
{
    std::lock_guard lock(mutex_);
    errors = 0;
    pending = 0;
    if (!LiveLocked(session))
        return false;
    // Reading the errors clears them, so a second query reports 0 unless more were injected. The
    // pending bytes are only counted.
    errors = std::exchange(errors_, 0);
    pending = static_cast<std::uint32_t>(toDevice_.size());
    return true;
}

void FakeSerialLine::SetOutputCount(int count)
{
    std::lock_guard lock(mutex_);
    outputCount_ = count;
}

int FakeSerialLine::OutputCount(int session) const
{
    std::lock_guard lock(mutex_);
    return LiveLocked(session) ? outputCount_ : -1;
}
