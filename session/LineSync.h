#pragma once

#include "comm/DeviceScan.h"
#include "comm/LineController.h"
#include "model/LoudspeakerSystem.h"
#include "platform/Timers.h"
#include "session/StatusPolling.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Keeps the editor and the loudspeakers in step, so that nothing edited is
// lost and nothing a loudspeaker holds is shown wrongly: across a lost line,
// and across a loudspeaker that falls silent while the line stays.
//
// Every message to a loudspeaker passes BeforeSend. A message for an ID no
// member answers to goes nowhere. While the line is lost nothing goes into
// it, and the loudspeakers the message was for are remembered as holding
// edits they have not had ("kept"). Otherwise the message goes at once, and
// counts as delivered only once its loudspeaker answered a status request
// queued after it: one not being polled is asked within a second (batched,
// not on every drag step). A loudspeaker that misses a reply while edits to
// it wait to be confirmed keeps them, is asked again until it answers or is
// shown offline, and edits to one that is not answering are kept from the
// start; so are edits to one neither polled nor heard from in the last
// second, which may have been away as they went by and be back by the time
// it is asked. When a loudspeaker with kept edits answers, it gets the
// editor's settings and information as whole blocks.
//
// When the line is back each known member is probed again, one ID at a
// time at the scan's pace, and its answer decides: one with kept edits gets
// the editor's blocks; one that was not edited and answers with other
// settings is taken as it is when nothing was edited in the editor since it
// last answered, else it is one of those the owner asks about, once, at the
// end. A loudspeaker shown offline without kept edits is read back the same
// way, alone, when it answers again.
class CLineSync {
public:
    // Each member's probe has the time a scan gives one ID.
    static constexpr int kProbeMs = CDeviceScan::kTickMs * 6;
    // A loudspeaker not polled otherwise is asked this soon after the first
    // edit to it, and then at most this often while edits go on.
    static constexpr int kFirstFollowUpMs = 10;
    static constexpr int kFollowUpMs = 500;
    // An edit proves nothing to a loudspeaker not heard from for this long:
    // it may have been away when the edit went by and be back by the time
    // it is asked.
    static constexpr int kFreshMs = 1000;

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

    // Hears every request `polling` queues, and holds it while members are
    // probed.
    CLineSync(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, CStatusPolling& polling,
              Events events);
    ~CLineSync();
    CLineSync(const CLineSync&) = delete;
    CLineSync& operator=(const CLineSync&) = delete;

    // Before `message` goes to the line: false while the line is lost or
    // when no member answers to the ID it names (it is not to be sent).
    // The loudspeakers it changes count as edited.
    bool BeforeSend(const line::Message& message);

    // The loudspeaker of slot i holds `payload` (its answer, or a whole
    // block the editor sent it): nothing is edited since.
    void Known(int slot, const SettingsPayload& payload);
    // What the loudspeaker of slot i holds as far as the line tells: its
    // last answer (or a whole block sent), with the values sent to it since.
    std::optional<SettingsPayload> Reported(int slot) const;
    // The records were replaced (a project loaded): every member holds
    // edits its loudspeaker has not had.
    void MarkAllEdited();
    // A new system (a scan starts): nothing is known or edited.
    void Forget();

    // Slot i holds edits its loudspeaker may not have had; it gets the
    // editor's blocks when it answers.
    bool HasKeptEdits(int slot) const;
    bool EditedSinceAnswer(int slot) const;
    // Every edit sent to slot i was answered after.
    bool IsDelivered(int slot) const;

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
    // editor's information of a loudspeaker with kept edits wins.
    bool KeepsOwnInfo(int slot) const;
    // Slot i answered (a probe's identify reply, a status reply): one with
    // kept edits gets the editor's blocks, one back from offline is read
    // back.
    void OnAnswer(int slot);
    // Slot i answered a status request: what was sent before that request
    // is delivered. Then as OnAnswer.
    void OnStatusReply(int slot);
    // A status request to slot i went unanswered (the system has counted
    // the miss already).
    void OnMissedReply(int slot);
    // A status request to slot i was queued (by the polling or here).
    void Asked(int slot);

    // The owner's answer about the differences: the editor's settings to
    // these loudspeakers, or theirs into the editor.
    void SendEditorSettings(const std::vector<int>& slots);
    void TakeLoudspeakerSettings(const std::vector<Difference>& differences);

    // One step of the read-back's schedule.
    void Tick();

private:
    // A status request waiting in the queue, and how many edits to its
    // loudspeaker had been sent when it was queued.
    struct Request {
        std::vector<std::uint8_t> frame;
        std::uint32_t sent = 0;
    };
    struct Slot {
        bool editedSinceAnswer = false;
        bool kept = false;
        // Shown offline with nothing kept: read back when it answers.
        bool readBack = false;
        // Probed in this read-back and not yet answered with settings.
        bool awaiting = false;
        bool probed = false;
        std::optional<SettingsPayload> reported;
        // Edits sent while it answered, counted; how many of them a reply
        // confirmed; how many had been sent at its latest request.
        std::uint32_t sent = 0;
        std::uint32_t confirmed = 0;
        std::uint32_t asked = 0;
        std::deque<Request> requests;
        std::int64_t lastAskMs = 0;
        bool everAsked = false;
        std::int64_t lastAnswerMs = 0;
        bool everAnswered = false;
    };
    void MarkEdited(const DeviceAddress& to);
    bool Reaches(const DeviceAddress& to, int slot) const;
    void TrackHeld(const line::Message& message);
    // Edits that went out to slot i and wait for its answer.
    void Sent(int slot);
    void SendBlocks(int slot);
    void Probe(int slot);
    void ReadBack(const std::vector<int>& slots);
    void Finish();
    void StopReadBack();
    // The request to slot i that an answer or a time-out ends: the count of
    // edits sent before it, or none when no request of ours left the queue.
    std::optional<std::uint32_t> Resolve(int slot);
    // The frames in the queue, when any request of ours may wait there.
    std::vector<std::vector<std::uint8_t>> Queued() const;
    // How many of a slot's requests wait among `queued`.
    static int Waiting(const Slot& s, const std::vector<std::vector<std::uint8_t>>& queued);
    bool MayAsk(int slot) const;
    void Ask(int slot);
    void ScheduleFollowUps();
    void StopFollowUps();
    void FollowUp();
    Slot& At(int slot);
    const Slot& At(int slot) const;

    ITimerService& timers_;
    CLineController& line_;
    CLoudspeakerSystem& system_;
    CStatusPolling& polling_;
    Events events_;
    std::array<Slot, kMaxLoudspeakers> slots_{};
    bool lost_ = false;
    ITimerService::Handle timer_ = 0;
    // The members this read-back probes, in turn, and the one being probed.
    std::vector<int> reading_;
    std::size_t probing_ = 0;
    std::vector<Difference> differences_;
    ITimerService::Handle followUpTimer_ = 0;
    std::int64_t followUpDueMs_ = 0;
};
