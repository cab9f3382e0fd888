/*
 * Keeps the records of the loudspeakers by slot, along with the selection, the device ID each slot
 * answers to, and whether it still replies. Replies from the line fill the records during a scan,
 * projects and presets fill them from files, and the address methods turn a slot into the device
 * and group a message goes to. A slot and a device ID are separate numbers, and the source kept
 * beside each ID tells whether it came from the line, a file or just the slot's number. Clear
 * lowers the count and resets the IDs but leaves settings and information in the records, so code
 * that reuses a slot has to empty or overwrite it.
 */
#include "model/LoudspeakerSystem.h"

#include "model/MuteSolo.h"
#include "model/ValueTables.h"

#include <algorithm>

void TakeInfoPayload(LoudspeakerData& d, std::span<const std::uint8_t, kInfoPayloadSize> payload)
{
    d.info = InfoFromPayload(payload);
    // The payload knows only muted or not, so a record that was soloed comes out as playing or
    // muted.
    d.mode = d.info.muted != 0 ? kModeMuted : kModePlaying;
}

void TakePreset(LoudspeakerData& d, const PresetRecord& record, std::uint8_t number)
{
    d.model = record.model;
    d.settings = record.settings;
    d.info = record.info;
    // The preset carries the number of the loudspeaker it was exported from; the caller's number
    // replaces it so that the record keeps its own identity.
    d.info.number = number;
    d.mode = record.mode;
    d.status = record.status;
}

// Takes the icon record by value and overwrites just the loudspeaker's fields, so whatever else
// the record holds passes through to the result.
PresetRecord PresetOf(PresetRecord icon, const LoudspeakerData& d)
{
    icon.model = d.model;
    icon.settings = d.settings;
    icon.info = d.info;
    icon.mode = d.mode;
    icon.status = d.status;
    return icon;
}

CLoudspeakerSystem::CLoudspeakerSystem()
{
    answering_.fill(true);
    // -1 marks a project record that has no slot.
    projectSlots_.fill(-1);
    ResetDeviceIds();
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        Record(i).info.number = static_cast<std::uint8_t>(i);
        Record(i).mode = kModePlaying;
    }
}

// Clamps instead of failing: -1 reaches slot 0 and too large a number the last slot. Methods that
// must ignore a bad slot therefore test it before they index.
std::size_t CLoudspeakerSystem::Index(int i)
{
    return static_cast<std::size_t>(std::clamp(i, 0, kMaxLoudspeakers - 1));
}

void CLoudspeakerSystem::ResetDeviceIds()
{
    for (std::size_t i = 0; i < deviceIds_.size(); ++i)
        deviceIds_[i] = static_cast<std::uint8_t>(i);
    idSources_.fill(IdSource::SlotNumber);
}

void CLoudspeakerSystem::Clear()
{
    for (auto& record : records_)
        record.mode = kModePlaying;
    soloCount_ = 0;
    current_ = -1;
    count_ = 0;
    // A system that is not built by a scan answers by slot number.
    ResetDeviceIds();
}

bool CLoudspeakerSystem::Add()
{
    if (count_ >= kMaxLoudspeakers)
        return false;
    ++count_;
    return true;
}

// Returns false for the slot already selected as well, and then leaves currentGroup_ as it was.
// That copy of the group, not the record's, goes into the current loudspeaker's addresses.
bool CLoudspeakerSystem::Select(int i)
{
    if (!IsSlot(i) || i == current_)
        return false;
    current_ = i;
    currentGroup_ = Record(i).info.group;
    return true;
}

int CLoudspeakerSystem::DeviceId(int i) const
{
    return IsSlot(i) ? deviceIds_[Index(i)] : -1;
}

// Marks the ID as the line's own, which lets it survive TakeProject; IDs from other sources are
// dropped there.
void CLoudspeakerSystem::SetDeviceId(int i, int device)
{
    if (!IsSlot(i) || device < 0 || device >= kMaxLoudspeakers)
        return;
    deviceIds_[Index(i)] = static_cast<std::uint8_t>(device);
    idSources_[Index(i)] = IdSource::Line;
}

bool CLoudspeakerSystem::HasDeviceId(int i) const
{
    return IsSlot(i) && idSources_[Index(i)] != IdSource::None;
}

// Skips slots whose source is None, as their stored number is no real ID. With duplicates the
// lowest slot wins.
int CLoudspeakerSystem::SlotOfDevice(int device) const
{
    for (int i = 0; i < count_; ++i) {
        if (deviceIds_[Index(i)] == device && HasDeviceId(i))
            return i;
    }
    return -1;
}

bool CLoudspeakerSystem::IsAnswering(int i) const
{
    return IsSlot(i) && answering_[Index(i)];
}

void CLoudspeakerSystem::SetAnswering(int i, bool answering)
{
    if (!IsSlot(i))
        return;
    answering_[Index(i)] = answering;
    // A reply wipes out the misses counted so far; setting false leaves the count alone.
    if (answering)
        missed_[Index(i)] = 0;
}

void CLoudspeakerSystem::NoteReply(int i)
{
    SetAnswering(i, true);
}

// One miss already ends IsAnswering, but IsShownOffline waits for kMissedRepliesOffline misses in
// a row. The count stops at that limit, so it cannot wrap back to zero.
void CLoudspeakerSystem::NoteMissedReply(int i)
{
    if (!IsSlot(i))
        return;
    answering_[Index(i)] = false;
    std::uint8_t& missed = missed_[Index(i)];
    if (missed < kMissedRepliesOffline)
        ++missed;
}

bool CLoudspeakerSystem::IsShownOffline(int i) const
{
    return IsSlot(i) && missed_[Index(i)] >= kMissedRepliesOffline;
}

LoudspeakerData& CLoudspeakerSystem::Record(int i)
{
    return records_[Index(i)];
}

const LoudspeakerData& CLoudspeakerSystem::Record(int i) const
{
    return records_[Index(i)];
}

LoudspeakerData* CLoudspeakerSystem::CurrentRecord()
{
    return IsSlot(current_) ? &Record(current_) : nullptr;
}

const LoudspeakerData* CLoudspeakerSystem::CurrentRecord() const
{
    return IsSlot(current_) ? &Record(current_) : nullptr;
}

void CLoudspeakerSystem::SetModel(int i, int model)
{
    if (IsSlot(i))
        Record(i).model = static_cast<std::uint8_t>(model);
}

void CLoudspeakerSystem::CopySettings()
{
    if (const auto* current = CurrentRecord())
        clipboard_ = current->settings;
}

void CLoudspeakerSystem::PasteSettings()
{
    auto* current = CurrentRecord();
    // Without an earlier CopySettings the clipboard is empty and the paste does nothing.
    if (current != nullptr && clipboard_)
        current->settings = *clipboard_;
}

void CLoudspeakerSystem::ResetSettings()
{
    if (auto* current = CurrentRecord())
        current->settings = LoudspeakerSettings::Default();
}

// Applies `write` to the found loudspeakers in the current one's group, the current one included
// if it is among them. Does nothing while link is off.
void CLoudspeakerSystem::LinkedWrite(const std::function<void(LoudspeakerData&)>& write)
{
    const LoudspeakerData* current = CurrentRecord();
    if (current == nullptr || !link_)
        return;
    // Copied before the loop, because `write` may change the group of the very record it came
    // from.
    const std::uint8_t group = current->info.group;
    // Bounded because Index clamps: going past the end would write to the last record again and
    // again.
    const int found = std::min(found_, kMaxLoudspeakers);
    for (int j = 0; j < found; ++j) {
        if (Record(j).info.group == group)
            write(Record(j));
    }
}

std::optional<DeviceAddress> CLoudspeakerSystem::CurrentAddress() const
{
    if (current_ < 0 || !HasDeviceId(current_))
        return std::nullopt;
    // With link on, the message is for all devices and the group narrows it down; with link off it
    // names one device.
    const std::uint8_t device = link_ ? kAllDevices : static_cast<std::uint8_t>(DeviceId(current_));
    return DeviceAddress{device, static_cast<std::uint8_t>(currentGroup_)};
}

std::optional<DeviceAddress> CLoudspeakerSystem::CurrentAloneAddress() const
{
    if (current_ < 0 || !HasDeviceId(current_))
        return std::nullopt;
    return DeviceAddress{static_cast<std::uint8_t>(DeviceId(current_)), static_cast<std::uint8_t>(currentGroup_)};
}

DeviceAddress CLoudspeakerSystem::StatusAddress(int i) const
{
    // The selected slot uses currentGroup_, so its status goes to the same group as its other
    // messages.
    const std::uint8_t group = i == current_ ? static_cast<std::uint8_t>(currentGroup_) : Record(i).info.group;
    return DeviceAddress{static_cast<std::uint8_t>(DeviceId(i)), group};
}

// Applies the mute or solo rule to the found slots and returns the messages to send; this method
// sends nothing itself. A slot out of range or without a device ID changes nothing and gives an
// empty list.
std::vector<CLoudspeakerSystem::MuteMessage> CLoudspeakerSystem::PressModeKey(ModeKey key, int i)
{
    const int found = std::min(found_, count_);
    if (i < 0 || i >= found || !HasDeviceId(i))
        return {};
    // The rule works on a plain array of modes, which is copied back into the records afterwards.
    std::array<std::int32_t, kMaxLoudspeakers> modes{};
    for (int j = 0; j < found; ++j)
        modes[Index(j)] = Record(j).mode;
    const std::span<std::int32_t> foundModes(modes.data(), static_cast<std::size_t>(found));
    const std::vector<mutesolo::Message> rule =
        key == ModeKey::Mute ? mutesolo::Mute(foundModes, soloCount_, i) : mutesolo::Solo(foundModes, soloCount_, i);
    for (int j = 0; j < found; ++j) {
        LoudspeakerData& data = Record(j);
        data.mode = modes[Index(j)];
        // What a preset or project says of the loudspeaker must match its mode.
        data.info.muted = data.mode == kModeMuted ? 1 : 0;
    }
    std::vector<MuteMessage> sent;
    for (const mutesolo::Message& message : rule) {
        // A message for kAll keeps this address. One for a slot gets that slot's group, and its
        // device ID too unless link is on.
        DeviceAddress to{kAllDevices, kAllDevices};
        if (message.slot != mutesolo::kAll) {
            to.device = link_ ? kAllDevices : static_cast<std::uint8_t>(DeviceId(message.slot));
            to.group = Record(message.slot).info.group;
        }
        sent.push_back({to, message.muted});
    }
    return sent;
}

std::vector<LoudspeakerSettings> CLoudspeakerSystem::ProjectMembers() const
{
    std::vector<LoudspeakerSettings> members;
    for (int i = 0; i < count_; ++i)
        members.push_back(Record(i).settings);
    return members;
}

std::vector<ProjectSendTarget> CLoudspeakerSystem::FoundLoudspeakers() const
{
    std::vector<ProjectSendTarget> found;
    for (int i = 0; i < std::min(found_, kMaxLoudspeakers); ++i)
        found.push_back({i, StatusAddress(i), Record(i).info.Name()});
    return found;
}

// Puts the records into slots 0, 1, 2 and so on in file order, whatever loudspeakers are there.
// Records beyond the capacity are dropped.
bool CLoudspeakerSystem::TakeProject(const ProjectContents& project)
{
    // A project holds settings only: each slot keeps its own information,
    // and the device ID it answers to is part of that; an ID only numbered
    // after its slot was never the line's.
    const auto ids = deviceIds_;
    // Copied before Clear, which resets the IDs and their sources to slot numbers.
    auto sources = idSources_;
    for (IdSource& source : sources) {
        if (source != IdSource::Line)
            source = IdSource::None;
    }
    Clear();
    savedFrom_ = {};
    projectSlots_.fill(-1);
    deviceIds_ = ids;
    idSources_ = sources;
    for (const auto& settings : project.records) {
        if (!Add())
            break;
        Record(count_ - 1).settings = settings;
        projectSlots_[Index(count_ - 1)] = count_ - 1;
    }
    // The records read before the error stay in their slots, but nothing is selected, as Clear has
    // dropped the selection.
    if (project.result != FileResult::Ok)
        return false;
    Select(0);
    return true;
}

// Places records by the loudspeakers they were saved from. With none known from the line they fill
// the slots in file order under their saved IDs; otherwise they go to matching loudspeakers first
// and the rest are appended.
bool CLoudspeakerSystem::TakeProject(const ProjectContents& project, const ProjectCompanion& companion)
{
    // Gathered before Clear, which would wipe the sources that tell who is on the line.
    std::vector<ProjectSendTarget> onLine;
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        if (idSources_[Index(i)] == IdSource::Line)
            onLine.push_back({i, {deviceIds_[Index(i)], 0}, Record(i).info.Name(), Record(i).model});
    }
    const auto ids = deviceIds_;
    const auto sources = idSources_;
    Clear();
    savedFrom_ = {};
    projectSlots_.fill(-1);
    idSources_.fill(IdSource::None);
    // The companion may have fewer records than the project; a record without one gets an empty
    // entry.
    const auto from = [&](std::size_t k) -> std::optional<CompanionRecord> {
        if (k < companion.records.size())
            return companion.records[k];
        return std::nullopt;
    };
    // The bound also keeps k within projectSlots_ below.
    const std::size_t records = std::min(project.records.size(), static_cast<std::size_t>(kMaxLoudspeakers));
    if (onLine.empty()) {
        for (std::size_t k = 0; k < records; ++k) {
            Add();
            const int slot = count_ - 1;
            Record(slot).settings = project.records[k];
            savedFrom_[Index(slot)] = from(k);
            projectSlots_[k] = slot;
            const int id = k < companion.records.size() ? companion.records[k].id : -1;
            // Two records saved from one ID: only the first may be sent to it.
            if (id >= 0 && id < kMaxLoudspeakers && SlotOfDevice(id) < 0) {
                deviceIds_[Index(slot)] = static_cast<std::uint8_t>(id);
                idSources_[Index(slot)] = IdSource::Saved;
            }
        }
    } else {
        deviceIds_ = ids;
        for (const ProjectSendTarget& target : onLine)
            idSources_[Index(target.slot)] = sources[Index(target.slot)];
        // onLine is in slot order, so its last entry is the highest. With loudspeakers in slots 0
        // and 2 the count becomes 3, and slot 1 stays in between without an ID.
        count_ = onLine.back().slot + 1;
        std::vector<std::size_t> leftOver;
        for (const ProjectMatch& match : MatchProjectRecords(records, &companion, onLine)) {
            const auto k = static_cast<std::size_t>(match.record);
            // A match of the wrong kind is handled like no match, so its settings never land on
            // that loudspeaker. Loudspeakers on the line that get no record keep their settings.
            if (match.slot >= 0 && !match.wrongKind) {
                Record(match.slot).settings = project.records[k];
                savedFrom_[Index(match.slot)] = from(k);
                projectSlots_[k] = match.slot;
            } else {
                leftOver.push_back(k);
            }
        }
        // Runs after the matching so that these records land behind the slots on the line. They
        // have no device ID, and once the slots run out the remaining ones keep -1 in
        // projectSlots_.
        for (const std::size_t k : leftOver) {
            if (!Add())
                break;
            Record(count_ - 1).settings = project.records[k];
            savedFrom_[Index(count_ - 1)] = from(k);
            projectSlots_[k] = count_ - 1;
        }
    }
    if (project.result != FileResult::Ok)
        return false;
    Select(0);
    return true;
}

int CLoudspeakerSystem::SlotOfProjectRecord(int k) const
{
    return k >= 0 && k < kMaxLoudspeakers ? projectSlots_[static_cast<std::size_t>(k)] : -1;
}

// Describes each member for saving beside the project, in the same slot order as ProjectMembers.
ProjectCompanion CLoudspeakerSystem::MembersCompanion() const
{
    ProjectCompanion companion;
    for (int i = 0; i < count_; ++i) {
        const LoudspeakerData& d = Record(i);
        const IdSource source = idSources_[Index(i)];
        // A slot filled from a file and not confirmed by the line hands its saved description on
        // unchanged, so saving again does not replace it with whatever the record happens to hold.
        if ((source == IdSource::Saved || source == IdSource::None) && savedFrom_[Index(i)]) {
            companion.records.push_back(*savedFrom_[Index(i)]);
            continue;
        }
        companion.records.push_back(
            {HasDeviceId(i) ? DeviceId(i) : -1, d.info.Name(), d.info.group, d.model, ReleaseText(d.status)});
    }
    return companion;
}

std::vector<ProjectSendTarget> CLoudspeakerSystem::FoundLoudspeakersWithModels() const
{
    std::vector<ProjectSendTarget> found = FoundLoudspeakers();
    for (ProjectSendTarget& target : found)
        target.model = Record(target.slot).model;
    return found;
}

std::optional<PresetRecord> CLoudspeakerSystem::ExportPreset(PresetRecord icon) const
{
    const LoudspeakerData* current = CurrentRecord();
    if (current == nullptr)
        return std::nullopt;
    return PresetOf(icon, *current);
}

bool CLoudspeakerSystem::ImportPreset(const PresetRecord& record)
{
    LoudspeakerData* current = CurrentRecord();
    if (current == nullptr)
        return false;
    TakePreset(*current, record, static_cast<std::uint8_t>(DeviceId(current_)));
    // The group is selected state too, and without this the next messages would still go to the
    // old group.
    currentGroup_ = record.info.group;
    return true;
}

void CLoudspeakerSystem::ReadSettingsPayload(int i, std::span<const std::uint8_t, kSettingsPayloadSize> payload)
{
    ApplySettingsPayload(Record(i).settings, payload);
}

void CLoudspeakerSystem::ReadInfoPayload(int i, int device, std::span<const std::uint8_t, kInfoPayloadSize> payload)
{
    LoudspeakerData& data = Record(i);
    TakeInfoPayload(data, payload);
    // The slot keeps answering to the ID it joined with.
    data.info.number = static_cast<std::uint8_t>(device);
}

void CLoudspeakerSystem::EmptyRecord(int i)
{
    // Nothing of a slot's previous occupant may pass for the new one's.
    LoudspeakerData& data = Record(i);
    data = LoudspeakerData{};
    data.settings = LoudspeakerSettings::Default();
    data.info.number = static_cast<std::uint8_t>(DeviceId(i));
    data.mode = kModePlaying;
}

// Finds the slot a reply belongs to. During a scan, an unknown device's reply goes to the first
// slot past the members, where it waits without being counted; outside a scan it gives -1.
int CLoudspeakerSystem::SlotForReply(int device, bool scanning)
{
    const int member = SlotOfDevice(device);
    if (member >= 0 || !scanning)
        return member;
    const int next = count_;
    if (next >= kMaxLoudspeakers)
        return -1;
    // Empties the waiting slot only when the device changes. With 3 members, settings and then
    // information from device 7 both gather in slot 3; a reply from device 9 would clear them.
    if (stagedDevice_ != device) {
        EmptyRecord(next);
        stagedDevice_ = device;
    }
    return next;
}

// Gives the next slot to a device that has identified itself, keeping the data SlotForReply
// gathered for it. It returns -1 when full and does not raise the count; Add does that.
int CLoudspeakerSystem::TakeIdentified(int device, int model)
{
    const int slot = count_;
    if (slot >= kMaxLoudspeakers)
        return -1;
    // The slot starts clean unless what waits in it is this loudspeaker's
    // own: neither its previous occupant nor another loudspeaker that never
    // identified itself may pass for this one.
    if (stagedDevice_ != device)
        EmptyRecord(slot);
    // Ends the waiting, so the next unknown device starts from an emptied slot.
    stagedDevice_ = -1;
    SetDeviceId(slot, device);
    Record(slot).info.number = static_cast<std::uint8_t>(device);
    SetModel(slot, model);
    return slot;
}
