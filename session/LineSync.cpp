#include "session/LineSync.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace {

// Where a message goes, if it goes to loudspeakers at all; a status
// request or a store changes nothing of what they hold.
std::optional<DeviceAddress> ChangedAt(const line::Message& message)
{
    return std::visit(
        [](const auto& m) -> std::optional<DeviceAddress> {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, line::StatusRequest> || std::is_same_v<M, line::StoreCommand> ||
                          std::is_same_v<M, line::EditorOnline> || std::is_same_v<M, line::IdentifyProbe>)
                return std::nullopt;
            else
                return m.to;
        },
        message);
}

} // namespace

CLineSync::CLineSync(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, CStatusPolling& polling,
                     Events events)
    : timers_(timers), line_(line), system_(system), polling_(polling), events_(std::move(events))
{
    polling_.SetAskedListener([this](int slot) {
        Asked(slot);
        // The polling runs again (after a transfer, say): what waits may go.
        ScheduleFollowUps();
    });
}

CLineSync::~CLineSync()
{
    polling_.SetAskedListener({});
    StopReadBack();
    StopFollowUps();
}

CLineSync::Slot& CLineSync::At(int slot)
{
    return slots_[static_cast<std::size_t>(std::clamp(slot, 0, kMaxLoudspeakers - 1))];
}

const CLineSync::Slot& CLineSync::At(int slot) const
{
    return slots_[static_cast<std::size_t>(std::clamp(slot, 0, kMaxLoudspeakers - 1))];
}

// ---------------------------------------------------------------- the gate

bool CLineSync::Reaches(const DeviceAddress& to, int slot) const
{
    if (!system_.HasDeviceId(slot))
        return false;
    const DeviceAddress own = system_.StatusAddress(slot);
    return to.device == kAllDevices ? (to.group == kAllDevices || to.group == own.group) : to.device == own.device;
}

void CLineSync::TrackHeld(const line::Message& message)
{
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int i = 0; i < found; ++i) {
        Slot& s = At(i);
        if (const auto* value = std::get_if<line::SettingsValueSet>(&message)) {
            if (s.reported && Reaches(value->to, i))
                ApplyParameterValue(*s.reported, value->parameter, value->value);
        } else if (const auto* block = std::get_if<line::SettingsBlockSet>(&message)) {
            if (Reaches(block->to, i))
                s.reported = block->payload;
        } else if (const auto* clear = std::get_if<line::FiltersClear>(&message)) {
            // The loudspeaker clears its bands its own way: not known until it answers.
            if (Reaches(clear->to, i))
                s.reported.reset();
        }
    }
}

void CLineSync::MarkEdited(const DeviceAddress& to)
{
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int i = 0; i < found; ++i) {
        if (!Reaches(to, i))
            continue;
        Slot& s = At(i);
        s.editedSinceAnswer = true;
        if (lost_ || s.probed) {
            // Nothing goes out; or the one being read back has given its
            // answer already, or gives one from before the edit.
            s.kept = true;
            continue;
        }
        // Without the polling nobody answers anything, nor is missed.
        if (!polling_.IsRunning())
            continue;
        // Nothing says a loudspeaker not answering hears it, nor one not
        // heard from of late: that one may have been away as it went by
        // and be back by the time it is asked.
        const bool fresh =
            polling_.AsksWithin(i, kFollowUpMs) || (s.everAnswered && timers_.NowMs() - s.lastAnswerMs <= kFreshMs);
        if (!system_.IsAnswering(i)) {
            s.kept = true;
            continue;
        }
        // Asked soon all the same, so that its blocks follow.
        if (!fresh)
            s.kept = true;
        Sent(i);
    }
}

void CLineSync::Sent(int slot)
{
    ++At(slot).sent;
    ScheduleFollowUps();
}

bool CLineSync::BeforeSend(const line::Message& message)
{
    const std::optional<DeviceAddress> to = ChangedAt(message);
    // No scan gave that ID: whichever loudspeaker holds it is no member.
    if (to && to->device != kAllDevices && system_.SlotOfDevice(to->device) < 0)
        return false;
    if (to)
        MarkEdited(*to);
    if (!lost_)
        TrackHeld(message);
    return !lost_;
}

void CLineSync::Known(int slot, const SettingsPayload& payload)
{
    if (!CLoudspeakerSystem::IsSlot(slot))
        return;
    Slot& s = At(slot);
    s.reported = payload;
    s.editedSinceAnswer = false;
}

std::optional<SettingsPayload> CLineSync::Reported(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) ? At(slot).reported : std::nullopt;
}

void CLineSync::MarkAllEdited()
{
    for (Slot& s : slots_)
        s.editedSinceAnswer = true;
}

void CLineSync::Forget()
{
    Stop();
    StopFollowUps();
    slots_ = {};
    // A line lost and back before anything was known was never read back.
    lost_ = line_.IsLineLost();
}

bool CLineSync::HasKeptEdits(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && At(slot).kept;
}

bool CLineSync::EditedSinceAnswer(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && At(slot).editedSinceAnswer;
}

bool CLineSync::IsDelivered(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && !At(slot).kept && At(slot).confirmed >= At(slot).sent;
}

// ---------------------------------------------------------------- answers and follow-ups

std::vector<std::vector<std::uint8_t>> CLineSync::Queued() const
{
    const bool asking = std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.requests.empty(); });
    return asking ? line_.Queue().Frames() : std::vector<std::vector<std::uint8_t>>{};
}

int CLineSync::Waiting(const Slot& s, const std::vector<std::vector<std::uint8_t>>& queued)
{
    if (s.requests.empty())
        return 0;
    int waiting = 0;
    for (const std::vector<std::uint8_t>& frame : queued) {
        const bool ours = std::any_of(s.requests.begin(), s.requests.end(),
                                      [&](const Request& request) { return request.frame == frame; });
        waiting += ours ? 1 : 0;
    }
    return waiting;
}

std::optional<std::uint32_t> CLineSync::Resolve(int slot)
{
    Slot& s = At(slot);
    const auto waiting = static_cast<std::size_t>(Waiting(s, Queued()));
    // Nothing of ours left the queue: a late answer to one that timed out.
    if (s.requests.size() <= waiting)
        return std::nullopt;
    // What the queue let go without a word (emptied, or full) is no request.
    while (s.requests.size() > waiting + 1)
        s.requests.pop_front();
    const std::uint32_t sent = s.requests.front().sent;
    s.requests.pop_front();
    return sent;
}

void CLineSync::Asked(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot))
        return;
    Slot& s = At(slot);
    // Asked again and again without an answer, the list stays short: what
    // is dropped here only makes Resolve answer for less.
    constexpr std::size_t kMostWaiting = 8;
    if (s.requests.size() >= kMostWaiting)
        s.requests.pop_front();
    s.requests.push_back({line::Encode(line::StatusRequest{system_.StatusAddress(slot)}), s.sent});
    s.asked = s.sent;
    s.lastAskMs = timers_.NowMs();
    s.everAsked = true;
}

void CLineSync::OnStatusReply(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot))
        return;
    Slot& s = At(slot);
    if (const std::optional<std::uint32_t> sent = Resolve(slot))
        s.confirmed = std::max(s.confirmed, *sent);
    OnAnswer(slot);
    ScheduleFollowUps();
}

void CLineSync::OnMissedReply(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || lost_)
        return;
    Slot& s = At(slot);
    Resolve(slot);
    // A missed reply cannot be told from a loudspeaker that was away while
    // the edits went by: they go again, as blocks, once it answers.
    if (s.confirmed < s.sent) {
        s.kept = true;
        s.confirmed = s.sent;
    }
    if (!system_.IsShownOffline(slot)) {
        // One that holds edits it may not have had is asked again at once,
        // so that it is shown offline soon if it does not answer.
        if (s.kept && MayAsk(slot) && !polling_.AsksWithin(slot, kFollowUpMs) && Waiting(s, Queued()) == 0)
            Ask(slot);
    } else if (!s.kept) {
        s.readBack = true;
    }
    ScheduleFollowUps();
}

void CLineSync::OnAnswer(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || lost_)
        return;
    Slot& s = At(slot);
    s.lastAnswerMs = timers_.NowMs();
    s.everAnswered = true;
    if (s.kept) {
        s.awaiting = false;
        s.readBack = false;
        SendBlocks(slot);
        return;
    }
    if (!s.readBack)
        return;
    s.readBack = false;
    if (s.probed)
        return;
    if (!IsReadingBack()) {
        ReadBack({slot});
        return;
    }
    // Its turn comes after the members being probed now.
    s.awaiting = s.probed = true;
    reading_.push_back(slot);
}

bool CLineSync::MayAsk(int slot) const
{
    return !lost_ && polling_.IsRunning() && !polling_.IsHeld() && !IsReadingBack() && system_.HasDeviceId(slot) &&
           slot < system_.GetCount();
}

void CLineSync::Ask(int slot)
{
    line_.Send(line::StatusRequest{system_.StatusAddress(slot)});
    Asked(slot);
}

void CLineSync::ScheduleFollowUps()
{
    const std::int64_t now = timers_.NowMs();
    std::optional<std::int64_t> due;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    const std::vector<std::vector<std::uint8_t>> queued = Queued();
    for (int i = 0; i < found; ++i) {
        const Slot& s = At(i);
        // Asked since its last edit, or silent: nothing to follow up. While
        // a request of its own waits, its end brings the next.
        if (s.sent <= s.asked || !MayAsk(i) || system_.IsShownOffline(i) || Waiting(s, queued) != 0 ||
            polling_.AsksWithin(i, kFollowUpMs))
            continue;
        std::int64_t at = now + kFirstFollowUpMs;
        if (s.everAsked)
            at = std::max(at, s.lastAskMs + kFollowUpMs);
        due = due ? std::min(*due, at) : at;
    }
    if (!due) {
        StopFollowUps();
        return;
    }
    if (followUpTimer_ != 0 && followUpDueMs_ <= *due)
        return;
    StopFollowUps();
    followUpDueMs_ = *due;
    followUpTimer_ =
        timers_.StartWindowTimer(static_cast<int>(std::max<std::int64_t>(*due - now, 1)), [this] { FollowUp(); });
}

void CLineSync::StopFollowUps()
{
    if (followUpTimer_ != 0)
        timers_.StopWindowTimer(followUpTimer_);
    followUpTimer_ = 0;
}

void CLineSync::FollowUp()
{
    StopFollowUps();
    const std::int64_t now = timers_.NowMs();
    const int found = std::min(system_.GetFound(), system_.GetCount());
    const std::vector<std::vector<std::uint8_t>> queued = Queued();
    for (int i = 0; i < found; ++i) {
        const Slot& s = At(i);
        if (s.sent <= s.asked || !MayAsk(i) || system_.IsShownOffline(i) || polling_.AsksWithin(i, kFollowUpMs))
            continue;
        // One request at a time: a request queued before the edits does not
        // answer for them, and its end brings the next here.
        if (Waiting(s, queued) != 0 || (s.everAsked && now - s.lastAskMs < kFollowUpMs))
            continue;
        Ask(i);
    }
    ScheduleFollowUps();
}

// ---------------------------------------------------------------- the read-back

void CLineSync::OnLineLost()
{
    Stop();
    StopFollowUps();
    lost_ = true;
    // What the queue held when the line went may never have gone out.
    for (Slot& s : slots_) {
        if (s.confirmed < s.sent)
            s.kept = true;
        s.confirmed = s.asked = s.sent;
        s.requests.clear();
        s.readBack = false;
    }
}

void CLineSync::OnLineBack(int found)
{
    lost_ = false;
    Stop();
    std::vector<int> members;
    for (int i = 0; i < std::clamp(std::min(found, system_.GetCount()), 0, kMaxLoudspeakers); ++i)
        members.push_back(i);
    if (members.empty()) {
        Finish();
        return;
    }
    ReadBack(members);
}

void CLineSync::ReadBack(const std::vector<int>& slots)
{
    reading_ = slots;
    for (const int slot : reading_) {
        At(slot).awaiting = true;
        At(slot).probed = true;
    }
    // The probes' answers must not meet a status reply on the line.
    polling_.Hold(true);
    probing_ = 0;
    timer_ = timers_.StartWindowTimer(kProbeMs, [this] { Tick(); });
    Probe(reading_.front());
}

void CLineSync::Probe(int slot)
{
    // Through the queue: a request written before it has its answer first.
    line_.Send(line::IdentifyProbe{static_cast<std::uint8_t>(system_.DeviceId(slot))});
}

void CLineSync::Tick()
{
    if (++probing_ < reading_.size()) {
        Probe(reading_[probing_]);
        return;
    }
    Finish();
}

void CLineSync::StopReadBack()
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
    timer_ = 0;
    for (Slot& s : slots_)
        s.awaiting = s.probed = false;
    reading_.clear();
}

void CLineSync::Stop()
{
    const bool held = IsReadingBack();
    StopReadBack();
    differences_.clear();
    if (held)
        polling_.Hold(false);
}

void CLineSync::Finish()
{
    StopReadBack();
    const std::vector<Difference> differences = std::exchange(differences_, {});
    if (events_.finished)
        events_.finished(differences);
    polling_.Hold(false);
    ScheduleFollowUps();
}

void CLineSync::SendBlocks(int slot)
{
    if (!system_.HasDeviceId(slot))
        return;
    const LoudspeakerData& data = system_.Record(slot);
    const DeviceAddress to = system_.StatusAddress(slot);
    const SettingsPayload settings = SettingsToPayload(data.settings);
    line_.ForgetSentSettings();
    line_.Send(line::SettingsBlockSet{to, settings});
    line_.Send(line::InfoBlockSet{to, InfoToPayload(data.info)});
    At(slot).kept = false;
    Known(slot, settings);
    // The blocks are edits too: they count once it answers after them.
    Sent(slot);
}

bool CLineSync::OnSettingsReply(int slot, const SettingsPayload& payload)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || !IsReadingBack() || !At(slot).probed)
        return false;
    Slot& s = At(slot);
    // Decided already (its identify reply came first): the editor's stand.
    if (!s.awaiting)
        return true;
    s.awaiting = false;
    if (s.kept) {
        SendBlocks(slot);
        return true;
    }
    if (payload == SettingsToPayload(system_.Record(slot).settings)) {
        Known(slot, payload);
        return true;
    }
    if (s.editedSinceAnswer) {
        differences_.push_back({slot, payload});
        return true;
    }
    // Power-cycled or changed elsewhere, and nothing of the editor's is lost
    // by taking it.
    system_.ReadSettingsPayload(slot, payload);
    Known(slot, payload);
    if (events_.taken)
        events_.taken(slot);
    return true;
}

bool CLineSync::KeepsOwnInfo(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && (lost_ || At(slot).kept);
}

void CLineSync::SendEditorSettings(const std::vector<int>& slots)
{
    for (const int slot : slots) {
        if (CLoudspeakerSystem::IsSlot(slot) && slot < system_.GetCount())
            SendBlocks(slot);
    }
}

void CLineSync::TakeLoudspeakerSettings(const std::vector<Difference>& differences)
{
    for (const Difference& d : differences) {
        if (!CLoudspeakerSystem::IsSlot(d.slot) || d.slot >= system_.GetCount())
            continue;
        system_.ReadSettingsPayload(d.slot, d.payload);
        Known(d.slot, d.payload);
        if (events_.taken)
            events_.taken(d.slot);
    }
}
