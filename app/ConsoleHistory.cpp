#include "app/Console.h"
#include "session/EditMessages.h"
#include "panels/ParameterControls.h"

#include <algorithm>

// Undo, redo and A/B compare of live edits. A step is recorded from the
// first edit of a gesture to its release; undoing it brings back the
// records it changed and tells each loudspeaker, addressed to it alone,
// what that changes on it.

namespace {

using E = CEditPanel;

} // namespace

std::string CConsole::StepName(int id)
{
    // The edit page's parameters are named by their descriptions.
    if (const auto shown = ParameterOfControl(id))
        return shown->description->StepName(shown->band);
    struct Name {
        int id;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {E::kIdName, "Name"}, {E::kIdMonitor, "Preset"}, {E::kIdSide, "Preset"},
        {kIdReset, "Reset"},  {kIdPaste, "Paste"},       {kIdImport, "Import"},
    };
    for (const Name& name : kNames) {
        if (name.id == id)
            return name.name;
    }
    return "Edit";
}

bool CConsole::IsUndoableEdit(int id)
{
    // Mute and solo are no edits of the settings; FILTERS CLEAR is a command.
    return id >= 0 && id < E::kIdCount && id != E::kIdMute && id != E::kIdSolo && id != E::kIdFiltersClear;
}

void CConsole::BeginEditStep(int id)
{
    // Values set by the program (a loudspeaker being loaded) are no edits.
    if (systemPanel_.GetCurrent() < 0 || scan_.IsScanning() || !Redraw())
        return;
    history_.Begin(StepName(id));
}

LoudspeakerData CConsole::LiveData(int slot)
{
    LoudspeakerData data = systemPanel_.GetLoudspeaker(slot).Data();
    // The current loudspeaker's live values are the edit page's.
    if (slot == systemPanel_.GetCurrent())
        editPanel_.StoreLoudspeaker(data);
    return data;
}

CEditHistory::Records CConsole::LiveRecords()
{
    CEditHistory::Records records;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int j = 0; j < found; ++j)
        records.push_back(LiveData(j));
    return records;
}

void CConsole::TakeBaseline()
{
    history_.SetBaseline(LiveRecords());
}

void CConsole::EndEditStep()
{
    if (!history_.IsRecording())
        return;
    std::vector<bool> setB;
    for (int j = 0; j < std::min(system_.GetFound(), system_.GetCount()); ++j)
        setB.push_back(compare_.HearingB(j));
    history_.End(LiveRecords(), setB);
}

void CConsole::ClearHistory()
{
    history_.Clear();
    TakeBaseline();
}

void CConsole::ResetCompareSets()
{
    for (int j = 0; j < kMaxLoudspeakers; ++j)
        compare_.Reset(j, systemPanel_.GetLoudspeaker(j).Data());
    editPanel_.ShowCompareSet(false);
}

// ---------------------------------------------------------------- undo and redo

void CConsole::Undo()
{
    EndEditStep();
    if (const EditStep* step = history_.Undo())
        ApplyStep(*step, true);
}

void CConsole::Redo()
{
    EndEditStep();
    if (const EditStep* step = history_.Redo())
        ApplyStep(*step, false);
}

void CConsole::ApplyStep(const EditStep& step, bool undo)
{
    MarkProjectChanged();
    const int current = systemPanel_.GetCurrent();
    // The current record takes the edit page first: what is restored must
    // not be overwritten by the page later, nor the page's values lost.
    if (current >= 0)
        StoreLoudspeaker(current);
    bool currentChanged = false;
    for (const EditChange& change : step.changes) {
        if (change.slot >= systemPanel_.GetCount())
            continue;
        LoudspeakerData& live = systemPanel_.GetLoudspeaker(change.slot).Data();
        const LoudspeakerData target = compare_.Restore(change, undo, live);
        SendDifference(change.slot, live, target);
        TakeEditablePart(live, target);
        FillRow(change.slot);
        currentChanged = currentChanged || change.slot == current;
    }
    if (currentChanged) {
        systemPanel_.SetCurrentGroup(systemPanel_.GetLoudspeaker(current).Info().group);
        LoadLoudspeaker(current);
    }
    TakeBaseline();
}

void CConsole::SendDifference(int slot, const LoudspeakerData& from, const LoudspeakerData& to)
{
    if (!system_.HasDeviceId(slot))
        return;
    const DeviceAddress alone{static_cast<std::uint8_t>(system_.DeviceId(slot)), from.info.group};
    for (const line::Message& message : editmessages::Difference(alone, from, to))
        sender_.Send(message);
}

// ---------------------------------------------------------------- A/B compare

void CConsole::SendSettingsAlone(int slot, const LoudspeakerData& before)
{
    if (!system_.HasDeviceId(slot))
        return;
    const LoudspeakerData& now = system_.Record(slot);
    const DeviceAddress alone{static_cast<std::uint8_t>(system_.DeviceId(slot)), now.info.group};
    for (const line::Message& message : editmessages::CompareSet(alone, before, now))
        sender_.Send(message);
}

void CConsole::CompareAB()
{
    const int current = systemPanel_.GetCurrent();
    if (current < 0)
        return;
    EndEditStep();
    StoreLoudspeaker(current);
    LoudspeakerData& data = systemPanel_.GetLoudspeaker(current).Data();
    const LoudspeakerData before = data;
    compare_.Swap(current, data);
    LoadLoudspeaker(current);
    SendSettingsAlone(current, before);
    TakeBaseline();
    SetStatusLines("COMPARE:", compare_.HearingB(current) ? "B heard" : "A heard");
}

void CConsole::CopyCompareSet(bool aToB)
{
    const int current = systemPanel_.GetCurrent();
    if (current < 0)
        return;
    EndEditStep();
    StoreLoudspeaker(current);
    LoudspeakerData& data = systemPanel_.GetLoudspeaker(current).Data();
    // Copying onto the set that is heard changes what the loudspeaker plays.
    const bool ontoHeard = aToB == compare_.HearingB(current);
    if (ontoHeard) {
        const LoudspeakerData before = data;
        compare_.OtherSet(current).ApplyTo(data);
        LoadLoudspeaker(current);
        SendSettingsAlone(current, before);
    } else {
        compare_.SetOther(current, CompareSet::Of(data));
    }
    TakeBaseline();
    SetStatusLines("COMPARE:", aToB ? "A copied to B" : "B copied to A");
}
