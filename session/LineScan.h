#pragma once

#include "comm/DeviceScan.h"
#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/Timers.h"

#include <functional>

// The scan as the line sees it: the schedule of CDeviceScan on a 50 ms
// window timer, the probes and the editor-online message written past the
// queue, and which identify replies count. The screen's part (the SCAN
// key, the status lines, the pages) is the caller's, told through `Events`.
class CLineScan {
public:
    struct Events {
        // Before the probe for `id` goes out; `blink` is the SCAN key's value.
        std::function<void(std::uint8_t id, int blink)> probing;
        // The last ID had its time: the caller takes what answered (and
        // starts pacing again when anything did).
        std::function<void()> completed;
    };

    CLineScan(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, Events events);
    ~CLineScan();
    CLineScan(const CLineScan&) = delete;
    CLineScan& operator=(const CLineScan&) = delete;

    // Begins: pacing stops and the queue empties, so nothing queued before
    // goes out after; nobody is found yet and no reply waits for a slot;
    // the loudspeakers hear that the editor is online, and the probes begin.
    void Start() { Start(CDeviceScan::Ids().set()); }
    // The same for `ids` only: each is probed and given its time as in a
    // full scan, the others are not asked.
    void Start(CDeviceScan::Ids ids);
    // Ends early (the line went away, the window closes): nothing more is probed.
    void Stop();
    bool IsScanning() const { return schedule_.IsScanning(); }
    int FoundCount() const { return schedule_.FoundCount(); }
    // `device` answered the last scan.
    bool IsFound(int device) const { return schedule_.IsFound(device); }
    // An identify reply from `device`: true when it counts (the first from
    // that device in this scan, with a place left for it).
    bool TakeIdentify(int device) { return schedule_.TakeIdentify(device); }
    // One tick of the schedule.
    void Tick();

private:
    void StopTimer();

    ITimerService& timers_;
    CLineController& line_;
    CLoudspeakerSystem& system_;
    Events events_;
    CDeviceScan schedule_;
    ITimerService::Handle timer_ = 0;
};
