#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

// Timestamps of the steps of the program's start (trx-editor --trace-start):
// each mark is printed to standard error at once, in milliseconds since the
// process started, so that a step done on another thread or after the first
// frame shows where it falls. Marks cost one atomic load while tracing is off.
namespace starttrace {

using Clock = std::chrono::steady_clock;

namespace detail {

inline std::atomic<bool> enabled{false};
inline Clock::time_point origin;
inline std::mutex mutex;

inline double MsSince(Clock::time_point when)
{
    return std::chrono::duration<double, std::milli>(when - origin).count();
}

} // namespace detail

inline bool Enabled()
{
    return detail::enabled.load(std::memory_order_acquire);
}

// Times are counted from `processStart`, on the steady clock.
inline void Enable(Clock::time_point processStart)
{
    const std::lock_guard lock(detail::mutex);
    detail::origin = processStart;
    detail::enabled.store(true, std::memory_order_release);
}

// Marks `step` as done at `when` (now by default).
inline void Mark(const char* step, Clock::time_point when = Clock::now())
{
    if (!Enabled())
        return;
    const std::lock_guard lock(detail::mutex);
    std::fprintf(stderr, "start %8.2f ms  %s\n", detail::MsSince(when), step);
    std::fflush(stderr);
}

} // namespace starttrace
