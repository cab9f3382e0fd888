/*
 * Estimates from the bit rate when the bytes written to the line will have left it. Wrote moves
 * the finishing time forward, and Backlog, MayWrite and QuietFor compare it with nowUs, so callers
 * must take their times from one clock. Times are kept in 1/1024 µs under one mutex.
 */
#include "comm/LineBudget.h"

#include <algorithm>

void CLineBudget::SetBaudRate(std::uint32_t baudRate)
{
    const std::lock_guard lock(mutex_);
    const std::int64_t rate = baudRate == 0 ? 1 : baudRate;
    // Rounded up, so the estimate errs towards a later end: 19200 bit/s gives 533,334 units, about
    // 520.8 µs a byte.
    byteTime1024_ = (std::int64_t{kBitsPerByte} * 1'000'000 * 1024 + rate - 1) / rate;
}

void CLineBudget::Reset()
{
    const std::lock_guard lock(mutex_);
    busyUntil1024_ = 0;
    lastWrite1024_ = 0;
    wrote_ = false;
}

std::size_t CLineBudget::Backlog(std::int64_t nowUs, int driverCount) const
{
    std::int64_t left1024 = 0;
    {
        const std::lock_guard lock(mutex_);
        left1024 = wrote_ ? busyUntil1024_ - nowUs * 1024 : 0;
        // Part of a byte still on the wire counts as the byte.
        left1024 = left1024 > 0 ? (left1024 + byteTime1024_ - 1) / byteTime1024_ : 0;
    }
    return static_cast<std::size_t>(std::max<std::int64_t>(left1024, driverCount));
}

bool CLineBudget::MayWrite(std::int64_t nowUs, int driverCount) const
{
    const std::lock_guard lock(mutex_);
    if (!wrote_)
        return driverCount <= 0 || driverCount * byteTime1024_ <= kLookAheadUs * 1024;
    const std::int64_t limit1024 = std::min(kLookAheadUs * 1024, lastWrite1024_);
    const std::int64_t left1024 = std::max<std::int64_t>(busyUntil1024_ - nowUs * 1024, 0);
    return left1024 <= limit1024 && std::int64_t{std::max(driverCount, 0)} * byteTime1024_ <= limit1024;
}

std::size_t CLineBudget::Ahead() const
{
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(kLookAheadUs * 1024 / byteTime1024_);
}

void CLineBudget::Wrote(std::size_t bytes, std::int64_t nowUs)
{
    const std::lock_guard lock(mutex_);
    // A write to a busy line queues behind the bytes already counted; after an idle spell it
    // starts now, so idle time earns no credit.
    const std::int64_t start = wrote_ ? std::max(busyUntil1024_, nowUs * 1024) : nowUs * 1024;
    lastWrite1024_ = static_cast<std::int64_t>(bytes) * byteTime1024_;
    busyUntil1024_ = start + lastWrite1024_;
    wrote_ = true;
}

bool CLineBudget::QuietFor(std::int64_t nowUs, std::int64_t us) const
{
    const std::lock_guard lock(mutex_);
    return !wrote_ || nowUs * 1024 - busyUntil1024_ >= us * 1024;
}
