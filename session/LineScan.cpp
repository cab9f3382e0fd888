/*
 * Drives a scan from a window timer: Start clears the line and arms the timer, each Tick lets the
 * schedule choose between waiting, probing an ID and completing, and both Stop and completion
 * disarm it and end staging.
 */
#include "session/LineScan.h"

#include <utility>

CLineScan::CLineScan(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, Events events)
    : timers_(timers), line_(line), system_(system), events_(std::move(events))
{
}

CLineScan::~CLineScan()
{
    StopTimer();
}

void CLineScan::Start(CDeviceScan::Ids ids)
{
    StopTimer();
    line_.StopPacing();
    line_.ClearQueue();
    schedule_.Start(ids);
    system_.SetFound(0);
    system_.EndStaging();
    line_.Note({LineEventKind::ScanStarted});
    line_.WriteDirect(line::EditorOnline{true});
    timer_ = timers_.StartWindowTimer(CDeviceScan::kTickMs, [this] { Tick(); });
}

void CLineScan::Stop()
{
    StopTimer();
    schedule_.Stop();
    system_.EndStaging();
}

void CLineScan::StopTimer()
{
    if (timer_ == 0)
        return;
    timers_.StopWindowTimer(timer_);
    // Zero means no timer runs, so a second stop, as from the destructor after Stop, does nothing.
    timer_ = 0;
}

void CLineScan::Tick()
{
    const CDeviceScan::Step step = schedule_.Tick();
    switch (step.kind) {
    case CDeviceScan::Step::Kind::Wait:
        return;
    case CDeviceScan::Step::Kind::Completed:
        // Stopped before the callback, so a scan begun from within completed keeps its new timer.
        StopTimer();
        system_.EndStaging();
        if (events_.completed)
            events_.completed();
        return;
    case CDeviceScan::Step::Kind::Probe:
        if (events_.probing)
            events_.probing(step.id, step.blink);
        line_.WriteDirect(line::IdentifyProbe{step.id});
        return;
    }
}
