#pragma once

#include <cstddef>
#include <cstdint>

// How fast a serial line carries bytes: 10 bits a byte (start, eight data,
// stop) at `baud` bit/s. Bytes that come while the line is idle start it;
// each is carried one byte time after the one before, the first one byte
// time after it came. Times are nanoseconds of a monotonic clock.
class CLinePace {
public:
    explicit CLinePace(int baud) : baud_(baud) {}

    // Bytes came at `now` (nothing is done while the line still carries
    // earlier ones).
    void Arrived(std::int64_t now);
    // How many of `waiting` bytes the line has carried by `now` and not yet
    // handed over; they count as handed over. With none waiting the line
    // goes idle.
    std::size_t Take(std::int64_t now, std::size_t waiting);
    // When the next byte will have been carried, while the line is busy.
    std::int64_t NextDue() const;
    bool Busy() const { return busy_; }

private:
    std::int64_t CarriedBy(std::int64_t now) const;

    int baud_;
    bool busy_ = false;
    std::int64_t start_ = 0;
    std::int64_t taken_ = 0;
};
