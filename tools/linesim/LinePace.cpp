#include "tools/linesim/LinePace.h"

#include <algorithm>
#include <cmath>

namespace {

// Nanoseconds of line time per bit, times the bits of a byte.
constexpr double kNsPerByteBit = 10.0 * 1e9;

} // namespace

void CLinePace::Arrived(std::int64_t now)
{
    if (busy_)
        return;
    busy_ = true;
    start_ = now;
    taken_ = 0;
}

std::int64_t CLinePace::CarriedBy(std::int64_t now) const
{
    // In doubles: hours of a busy line would overflow the integer product.
    // The slack keeps a byte counted at the very instant NextDue names.
    constexpr double kSlack = 1e-9;
    const double elapsed = static_cast<double>(std::max<std::int64_t>(0, now - start_));
    return static_cast<std::int64_t>(elapsed * baud_ / kNsPerByteBit + kSlack);
}

std::size_t CLinePace::Take(std::int64_t now, std::size_t waiting)
{
    if (!busy_)
        return 0;
    if (waiting == 0) {
        busy_ = false;
        return 0;
    }
    const std::int64_t ready = CarriedBy(now) - taken_;
    const auto taken = static_cast<std::size_t>(std::clamp<std::int64_t>(ready, 0, static_cast<std::int64_t>(waiting)));
    taken_ += static_cast<std::int64_t>(taken);
    return taken;
}

std::int64_t CLinePace::NextDue() const
{
    // The first whole nanosecond at which CarriedBy reaches taken + 1.
    const double due = static_cast<double>(taken_ + 1) * kNsPerByteBit / baud_;
    return start_ + static_cast<std::int64_t>(std::ceil(due));
}
