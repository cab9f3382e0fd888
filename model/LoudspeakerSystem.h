#pragma once

#include "base/DeviceAddress.h"
#include "model/LoudspeakerData.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/PresetRecord.h"
#include "model/ProjectFile.h"
#include "model/ProjectSend.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// One record takes an information payload: its mode follows the muted byte.
void TakeInfoPayload(LoudspeakerData& d, std::span<const std::uint8_t, kInfoPayloadSize> payload);
// One record takes a preset's model, settings, information, mode and
// status; its number stays `number`.
void TakePreset(LoudspeakerData& d, const PresetRecord& record, std::uint8_t number);
// A preset record of `d`, its icon part as given.
PresetRecord PresetOf(PresetRecord icon, const LoudspeakerData& d);

// The loudspeaker system the editor works on: the sixteen records, which
// slots are members (always the slots 0 .. count - 1) and the device ID
// each answers to, the current loudspeaker and its group, the LINK switch,
// the solo count, the settings clipboard and whether each slot answers on
// the line. Plain data and rules: the system panel shows it, the main window
// and the line change it.
class CLoudspeakerSystem {
public:
    // What a MUTE or SOLO press sends: one loudspeaker (or every one) muted
    // or not.
    struct MuteMessage {
        DeviceAddress to;
        bool muted = false;
        friend bool operator==(const MuteMessage&, const MuteMessage&) = default;
    };
    enum class ModeKey { Mute, Solo };

    CLoudspeakerSystem();

    static bool IsSlot(int i) { return i >= 0 && i < kMaxLoudspeakers; }

    // Empties the system: no member, no current loudspeaker, nobody soloed,
    // each slot answering to its own number again.
    void Clear();
    // Makes the next slot a member; false when all sixteen are.
    bool Add();
    // Makes loudspeaker i current; false when it already is (or is no slot).
    bool Select(int i);

    int GetCurrent() const { return current_; }
    int GetCurrentGroup() const { return currentGroup_; }
    void SetCurrentGroup(int group) { currentGroup_ = group; }
    int GetCount() const { return count_; }
    int GetSoloCount() const { return soloCount_; }
    void SetSoloCount(int soloCount) { soloCount_ = soloCount; }
    bool IsLinkOn() const { return link_; }
    void SetLink(bool on) { link_ = on; }
    // Loudspeakers the last scan found (or the first one at start): edits
    // with LINK on and mute and solo reach this many slots.
    int GetFound() const { return found_; }
    void SetFound(int found) { found_ = found; }

    // The device ID slot i answers to on the line. A scan gives each slot
    // the ID of the loudspeaker that joined it; otherwise slot i is ID i.
    int DeviceId(int i) const;
    // The line gave slot i this ID (a scan found it there).
    void SetDeviceId(int i, int device);
    // Whether slot i has an ID to be sent to: one a scan gave, or the slot
    // number of a system nobody loaded (the one the editor starts with). A
    // project taken without a scan leaves its slots without one, so nothing
    // guesses which loudspeaker a record is for.
    bool HasDeviceId(int i) const;
    // The member slot that answers to `device`, or -1.
    int SlotOfDevice(int device) const;

    // Whether the loudspeaker in slot i answered its last request; one that
    // did not keeps its record but takes no input on the panel.
    bool IsAnswering(int i) const;
    void SetAnswering(int i, bool answering);

    // A loudspeaker is shown offline only after this many missed replies in
    // a row, so that one lost reply on a busy line does not make it flicker.
    static constexpr int kMissedRepliesOffline = 3;
    // A reply of slot i came (it answers and is online again), or a request
    // to it went unanswered (it stops answering at once, and is shown
    // offline at the third in a row).
    void NoteReply(int i);
    void NoteMissedReply(int i);
    bool IsShownOffline(int i) const;

    // i in 0..15 (clamped).
    LoudspeakerData& Record(int i);
    const LoudspeakerData& Record(int i) const;
    // None while there is no current loudspeaker.
    LoudspeakerData* CurrentRecord();
    const LoudspeakerData* CurrentRecord() const;
    void SetModel(int i, int model);

    void CopySettings();
    // Nothing before the first copy.
    void PasteSettings();
    void ResetSettings();
    bool HasClipboard() const { return clipboard_.has_value(); }

    // With LINK on, `write` runs on every found loudspeaker of the current
    // loudspeaker's group, the current one included; with LINK off the
    // record waits for the next store of the edit page.
    void LinkedWrite(const std::function<void(LoudspeakerData&)>& write);

    // The current loudspeaker (or, with LINK on, its whole group); none
    // without a current loudspeaker or while it has no device ID.
    std::optional<DeviceAddress> CurrentAddress() const;
    // The current loudspeaker alone, whatever LINK says.
    std::optional<DeviceAddress> CurrentAloneAddress() const;
    // Slot i with its own group (the current group for the current one).
    DeviceAddress StatusAddress(int i) const;

    // The mute and solo rules for the loudspeaker in slot i among the found
    // ones: the modes, the muted bytes and the solo count change, and the
    // messages to send come back in order. Nothing for another slot, nor
    // for one without a device ID.
    std::vector<MuteMessage> PressModeKey(ModeKey key, int i);

    // The settings of the members, in slot order: what a project holds.
    std::vector<LoudspeakerSettings> ProjectMembers() const;
    // The loudspeakers the last scan found, in slot order, each with its
    // device ID, its own group and its name: where a project is sent.
    std::vector<ProjectSendTarget> FoundLoudspeakers() const;
    // Empties the system and takes the records read, up to sixteen; each
    // slot keeps its information and the device ID a scan gave it (a slot
    // no scan gave one has none). A complete file makes loudspeaker 0
    // current; true when it was complete.
    bool TakeProject(const ProjectContents& project);
    // The same with the loudspeakers each record was saved from: after a
    // scan each record goes to the slot of its loudspeaker (by ID, then by
    // name, never one of the other crossover kind), a found loudspeaker
    // without a record keeps its settings and the records left over follow
    // without an ID; without a scan record k takes slot k and the ID it
    // was saved from.
    bool TakeProject(const ProjectContents& project, const ProjectCompanion& companion);
    // Who each member's record belongs to, for the file beside a saved
    // project and for matching a send: a slot with a device ID is that
    // loudspeaker; one without is the loudspeaker its record was saved
    // from, as far as a project said.
    ProjectCompanion MembersCompanion() const;
    // The slot that took record k of the last project taken, or -1.
    int SlotOfProjectRecord(int k) const;
    // The loudspeakers found as FoundLoudspeakers gives them, with their
    // model codes.
    std::vector<ProjectSendTarget> FoundLoudspeakersWithModels() const;

    // The current loudspeaker's data in a preset whose icon part is given;
    // none without a current loudspeaker.
    std::optional<PresetRecord> ExportPreset(PresetRecord icon) const;
    // Into the current loudspeaker; false (and nothing changed) without one.
    // The number stays the slot's, not the one the preset was exported from.
    bool ImportPreset(const PresetRecord& record);

    // Replies of the loudspeaker in slot i: its settings (every band comes
    // back on) and its information (the mode follows the muted byte; the
    // number stays the ID `device` the reply came from).
    void ReadSettingsPayload(int i, std::span<const std::uint8_t, kSettingsPayloadSize> payload);
    void ReadInfoPayload(int i, int device, std::span<const std::uint8_t, kInfoPayloadSize> payload);

    // During a scan a loudspeaker sends its information and settings before
    // it identifies itself: they wait in the slot it is about to join. The
    // slot a reply from `device` belongs to, or -1.
    int SlotForReply(int device, bool scanning);
    // The loudspeaker `device` identified itself in a scan: the next free
    // slot takes its ID and model code (and what it sent before, if it was
    // this one's), ready to be added. That slot, or -1 when all sixteen are
    // members.
    int TakeIdentified(int device, int model);
    // A scan ended or began: no replies wait for a slot.
    void EndStaging() { stagedDevice_ = -1; }

private:
    static std::size_t Index(int i);
    void ResetDeviceIds();
    void EmptyRecord(int i);

    std::array<LoudspeakerData, kMaxLoudspeakers> records_{};
    std::array<std::uint8_t, kMaxLoudspeakers> deviceIds_{};
    // Where each slot's device ID came from.
    enum class IdSource : std::uint8_t { SlotNumber, Line, Saved, None };
    std::array<IdSource, kMaxLoudspeakers> idSources_{};
    // The loudspeaker each slot's record was loaded from, where a project said.
    std::array<std::optional<CompanionRecord>, kMaxLoudspeakers> savedFrom_{};
    // Record k of the last project went to slot projectSlots_[k] (-1: none).
    std::array<int, kMaxLoudspeakers> projectSlots_{};
    std::array<bool, kMaxLoudspeakers> answering_{};
    std::array<std::uint8_t, kMaxLoudspeakers> missed_{};
    int count_ = 0;
    int found_ = 0;
    int soloCount_ = 0;
    int current_ = -1;
    int currentGroup_ = 0;
    bool link_ = false;
    std::optional<LoudspeakerSettings> clipboard_;
    // The device whose replies fill the next free slot while a scan runs
    // (it has not identified itself yet), or -1.
    int stagedDevice_ = -1;
};
