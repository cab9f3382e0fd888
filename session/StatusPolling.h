#pragma once

#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/Timers.h"

#include <functional>
#include <utility>

// The status requests that keep the device list and the meters alive: one
// every 200 ms on a window timer (the tick reads the system, which lives on
// the window thread). On the edit page the current loudspeaker is asked
// every tick, and every fifth tick a member that stopped answering instead (the
// silent ones in turn),
// so that one lost reply does not leave it unusable until the next scan;
// on the other pages the found members in turn.
class CStatusPolling {
public:
    static constexpr int kPeriodMs = 200;
    static constexpr int kEditTicksPerRetry = 5;

    // `onEditPage` says whether the edit page is shown.
    CStatusPolling(ITimerService& timers, CLineController& line, const CLoudspeakerSystem& system,
                   std::function<bool()> onEditPage);
    ~CStatusPolling();
    CStatusPolling(const CStatusPolling&) = delete;
    CStatusPolling& operator=(const CStatusPolling&) = delete;

    // Starts afresh on its own beat, running or not.
    void Start();
    void Stop();
    bool IsRunning() const { return timer_ != 0; }
    // While held the beat goes on and asks nothing: the line is someone
    // else's for a while (the members probed again after a lost line).
    void Hold(bool held) { held_ = held; }
    bool IsHeld() const { return held_; }
    // One tick: the next request is queued.
    void Tick();
    // Whether slot i will be asked within `ms` as things stand: the current
    // loudspeaker on the edit page, or its turn near among the members.
    bool AsksWithin(int slot, int ms) const;
    // Told of every request queued, with the slot it asks.
    void SetAskedListener(std::function<void(int slot)> asked) { asked_ = std::move(asked); }

private:
    void Request(int slot);

    ITimerService& timers_;
    CLineController& line_;
    const CLoudspeakerSystem& system_;
    std::function<bool()> onEditPage_;
    std::function<void(int slot)> asked_;
    ITimerService::Handle timer_ = 0;
    // The member the next request goes to outside the edit page, and on the
    // edit page the ticks since one went to a silent member. Neither starts
    // again with a scan.
    int pollIndex_ = 0;
    int editPollTicks_ = 0;
    // The silent member asked last on the edit page; the next retry goes to
    // the one after it.
    int retryIndex_ = -1;
    bool held_ = false;
};
