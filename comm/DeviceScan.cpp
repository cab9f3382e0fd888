#include "comm/DeviceScan.h"

void CDeviceScan::Start(Ids ids)
{
    scanning_ = true;
    awaiting_ = false;
    nextId_ = 0;
    waitTicks_ = 0;
    probes_ = 0;
    wanted_ = ids;
    found_.reset();
}

CDeviceScan::Step CDeviceScan::Tick()
{
    if (!scanning_)
        return {};
    // A free-running count: the wait ends after the fifth tick that found
    // it running, whatever arrived in between.
    if (waitTicks_++ >= kTicksPerId) {
        awaiting_ = false;
        waitTicks_ = 0;
    }
    if (awaiting_)
        return {};
    while (nextId_ < kIds && !wanted_.test(nextId_))
        ++nextId_;
    if (nextId_ == kIds) {
        scanning_ = false;
        waitTicks_ = 0;
        nextId_ = 0;
        return {Step::Kind::Completed, 0, 0};
    }
    awaiting_ = true;
    const std::uint8_t id = nextId_++;
    ++probes_;
    return {Step::Kind::Probe, id, probes_ % 2};
}

bool CDeviceScan::TakeIdentify(int device)
{
    // A loudspeaker that was not asked (a late reply of an earlier run) is not taken.
    if (!scanning_ || device < 0 || device >= kIds || !wanted_.test(static_cast<std::size_t>(device)) ||
        found_.test(static_cast<std::size_t>(device)))
        return false;
    found_.set(static_cast<std::size_t>(device));
    return true;
}
