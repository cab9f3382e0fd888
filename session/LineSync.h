#pragma once

#include "comm/DeviceScan.h"
#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/Timers.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

// Keeps the editor and the loudspeakers in step across a lost line, so that
// nothing edited is lost and nothing a loudspeaker holds is shown wrongly.
//
// Every message to a loudspeaker passes BeforeSend: while the line is lost
// nothing goes into it, and the loudspeakers the message was for are
// remembered as edited meanwhile. When the line is back each known member
// is probed again, one ID at a time at the scan's pace, and its answer
// decides: one edited meanwhile gets the editor's settings and information
// as whole blocks; one that was not and answers with other settings is
// taken as it is when nothing was edited in the editor since it last
// answered, else it is one of those the owner asks about, once, at the end.
class CLineSync {
public:
    // Each member's probe has the time a scan gives one ID.
    static constexpr int kProbeMs = CDeviceScan::kTickMs * 6;

    struct Difference {
        int slot = 0;
        SettingsPayload payload{};
    };
    struct Events {
        // Slot's settings were replaced by what its loudspeaker holds.
        std::function<void(int slot)> taken;
        // The read-back ended; `differences` (maybe none) are the unedited
        // loudspeakers holding other settings than the editor, which has
        // edits of them since they last answered.
        std::function<void(const std::vector<Difference>& differences)> finished;
    };

    CLineSync(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, Events events);
    ~CLineSync();
    CLineSync(const CLineSync&) = delete;
    CLineSync& operator=(const CLineSync&) = delete;

    // Before `message` goes to the line: false while the line is lost (it
    // is not to be sent). The loudspeakers it changes count as edited.
    bool BeforeSend(const line::Message& message);

    // The loudspeaker of slot i holds `payload` (its answer, or a whole
    // block the editor sent it): nothing is edited since.
    void Known(int slot, const SettingsPayload& payload);
    // What the loudspeaker of slot i last said it holds (or was sent whole).
    std::optional<SettingsPayload> Reported(int slot) const;
    // The records were replaced (a project loaded): every member holds
    // edits its loudspeaker has not had.
    void MarkAllEdited();
    // A new system (a scan starts): nothing is known or edited.
    void Forget();

    bool EditedWhileLost(int slot) const;
    bool EditedSinceAnswer(int slot) const;

    void OnLineLost();
    // Probes the first `found` members again, one after another.
    void OnLineBack(int found);
    bool IsReadingBack() const { return timer_ != 0; }
    // Ends a read-back early (a scan, the window closes): nothing more is
    // probed and nothing is asked.
    void Stop();

    // A settings reply of slot i: true when the read-back took it.
    bool OnSettingsReply(int slot, const SettingsPayload& payload);
    // Whether an information reply of slot i is to be left alone: the
    // editor's information of a loudspeaker edited meanwhile wins.
    bool KeepsOwnInfo(int slot) const;
    // Slot i answered (a probe's identify reply, a status reply): one still
    // waiting for the editor's settings gets them.
    void OnAnswer(int slot);

    // The owner's answer about the differences: the editor's settings to
    // these loudspeakers, or theirs into the editor.
    void SendEditorSettings(const std::vector<int>& slots);
    void TakeLoudspeakerSettings(const std::vector<Difference>& differences);

    // One step of the read-back's schedule.
    void Tick();

private:
    struct Slot {
        bool editedWhileLost = false;
        bool editedSinceAnswer = false;
        // Probed in this read-back and not yet answered with settings.
        bool awaiting = false;
        bool probed = false;
        std::optional<SettingsPayload> reported;
    };
    void MarkEdited(const DeviceAddress& to);
    void SendBlocks(int slot);
    void Probe(int slot);
    void Finish();
    Slot& At(int slot);
    const Slot& At(int slot) const;

    ITimerService& timers_;
    CLineController& line_;
    CLoudspeakerSystem& system_;
    Events events_;
    std::array<Slot, kMaxLoudspeakers> slots_{};
    bool lost_ = false;
    ITimerService::Handle timer_ = 0;
    int probing_ = 0;
    int probed_ = 0;
    std::vector<Difference> differences_;
};
