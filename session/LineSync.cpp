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

CLineSync::CLineSync(ITimerService& timers, CLineController& line, CLoudspeakerSystem& system, Events events)
    : timers_(timers), line_(line), system_(system), events_(std::move(events))
{
}

CLineSync::~CLineSync()
{
    Stop();
}

CLineSync::Slot& CLineSync::At(int slot)
{
    return slots_[static_cast<std::size_t>(std::clamp(slot, 0, kMaxLoudspeakers - 1))];
}

const CLineSync::Slot& CLineSync::At(int slot) const
{
    return slots_[static_cast<std::size_t>(std::clamp(slot, 0, kMaxLoudspeakers - 1))];
}

void CLineSync::MarkEdited(const DeviceAddress& to)
{
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int i = 0; i < found; ++i) {
        const DeviceAddress own = system_.StatusAddress(i);
        const bool reached =
            to.device == kAllDevices ? (to.group == kAllDevices || to.group == own.group) : to.device == own.device;
        if (!reached)
            continue;
        At(i).editedSinceAnswer = true;
        if (lost_)
            At(i).editedWhileLost = true;
    }
}

bool CLineSync::BeforeSend(const line::Message& message)
{
    if (const auto to = ChangedAt(message))
        MarkEdited(*to);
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
    slots_ = {};
}

bool CLineSync::EditedWhileLost(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && At(slot).editedWhileLost;
}

bool CLineSync::EditedSinceAnswer(int slot) const
{
    return CLoudspeakerSystem::IsSlot(slot) && At(slot).editedSinceAnswer;
}

void CLineSync::OnLineLost()
{
    Stop();
    lost_ = true;
}

void CLineSync::OnLineBack(int found)
{
    lost_ = false;
    Stop();
    probed_ = std::clamp(std::min(found, system_.GetCount()), 0, kMaxLoudspeakers);
    if (probed_ == 0) {
        Finish();
        return;
    }
    for (int i = 0; i < probed_; ++i) {
        At(i).awaiting = true;
        At(i).probed = true;
    }
    probing_ = 0;
    timer_ = timers_.StartWindowTimer(kProbeMs, [this] { Tick(); });
    Probe(probing_);
}

void CLineSync::Probe(int slot)
{
    line_.WriteDirect(line::IdentifyProbe{static_cast<std::uint8_t>(system_.DeviceId(slot))});
}

void CLineSync::Tick()
{
    if (++probing_ < probed_) {
        Probe(probing_);
        return;
    }
    Finish();
}

void CLineSync::Stop()
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
    timer_ = 0;
    for (Slot& s : slots_)
        s.awaiting = s.probed = false;
    differences_.clear();
}

void CLineSync::Finish()
{
    if (timer_ != 0)
        timers_.StopWindowTimer(timer_);
    timer_ = 0;
    for (Slot& s : slots_)
        s.awaiting = s.probed = false;
    const std::vector<Difference> differences = std::exchange(differences_, {});
    if (events_.finished)
        events_.finished(differences);
}

void CLineSync::SendBlocks(int slot)
{
    const LoudspeakerData& data = system_.Record(slot);
    const DeviceAddress to = system_.StatusAddress(slot);
    const SettingsPayload settings = SettingsToPayload(data.settings);
    line_.ForgetSentSettings();
    line_.Send(line::SettingsBlockSet{to, settings});
    line_.Send(line::InfoBlockSet{to, InfoToPayload(data.info)});
    Slot& s = At(slot);
    s.editedWhileLost = false;
    Known(slot, settings);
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
    if (s.editedWhileLost) {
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
    return CLoudspeakerSystem::IsSlot(slot) && (lost_ || At(slot).editedWhileLost);
}

void CLineSync::OnAnswer(int slot)
{
    if (!CLoudspeakerSystem::IsSlot(slot) || lost_ || !At(slot).editedWhileLost)
        return;
    At(slot).awaiting = false;
    SendBlocks(slot);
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
