#include "app/Console.h"
#include "model/Payloads.h"

#include <algorithm>
#include <cstdio>

// Undo, redo and A/B compare of live edits. A step is recorded from the
// first edit of a gesture to its release; undoing it brings back the
// records it changed and tells each loudspeaker, addressed to it alone,
// what that changes on it.

namespace {

using E = CEditPanel;

// Beyond this many changed parameters a whole block is shorter and surer.
constexpr int kMostSingleValues = 4;

bool InRange(int id, int first, int count)
{
    return id >= first && id < first + count;
}

std::string BandStepName(int id, int first, const char* what)
{
    char text[32];
    std::snprintf(text, sizeof text, "Band %d %s", id - first + 1, what);
    return text;
}

} // namespace

std::string CConsole::StepName(int id)
{
    struct Name {
        int id;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {E::kIdGroup, "Group"},
        {E::kIdName, "Name"},
        {E::kIdUser, "Preset"},
        {E::kIdMonitor, "Preset"},
        {E::kIdSide, "Preset"},
        {E::kIdLevel, "Level"},
        {E::kIdXoverFreq, "High Pass Frequency"},
        {E::kIdHighPassOn, "High Pass"},
        {E::kIdCompOn, "Compressor"},
        {E::kIdThreshold, "Threshold"},
        {E::kIdCompMode, "Compressor Mode"},
        {E::kIdLoudnessOn, "Loudness"},
        {E::kIdLoudnessMode, "Loudness Mode"},
        {E::kIdDelay, "Delay"},
        {E::kIdDelayUnit, "Delay Unit"},
        {E::kIdFeedbackOn, "Feedback Remover"},
        {E::kIdReleaseTime, "Release Time"},
        {kIdReset, "Reset"},
        {kIdPaste, "Paste"},
        {kIdImport, "Import"},
    };
    struct BandName {
        int first;
        const char* what;
    };
    static constexpr BandName kBandNames[] = {{E::kIdFirstBandOn, "On"},
                                              {E::kIdFirstBandType, "Type"},
                                              {E::kIdFirstBandGain, "Gain"},
                                              {E::kIdFirstBandFreq, "Frequency"},
                                              {E::kIdFirstBandQ, "Q"}};
    for (const BandName& band : kBandNames) {
        if (InRange(id, band.first, E::kBands))
            return BandStepName(id, band.first, band.what);
    }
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
    if (systemPanel_.GetCurrent() < 0 || scan_.IsScanning() || redraw_ == 0)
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
    const int found = std::min(foundCount_, systemPanel_.GetCount());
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
    for (int j = 0; j < std::min(foundCount_, systemPanel_.GetCount()); ++j)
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
        LoudspeakerData target = undo ? change.before : change.after;
        // A step made on the set that is not heard now goes back into that
        // set; the loudspeaker only hears what changes of its information.
        if (change.setB != compare_.HearingB(change.slot)) {
            compare_.SetOther(change.slot, CompareSet::Of(target));
            CompareSet::Of(live).ApplyTo(target);
        }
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
    const messages::Address alone{static_cast<std::uint8_t>(systemPanel_.DeviceId(slot)), from.info.group};
    const SettingsPayload before = SettingsToPayload(from.settings);
    const SettingsPayload after = SettingsToPayload(to.settings);
    std::vector<int> changed;
    bool crossover = false;
    for (int p = 0; p < static_cast<int>(after.size()); ++p) {
        const auto at = static_cast<std::size_t>(p);
        if (before[at] == after[at])
            continue;
        // The delay's three groups are one parameter.
        const int parameter = p > kParamDelay && p <= kParamDelay + 2 ? kParamDelay : p;
        crossover = crossover || parameter == kParamXoverType || parameter == kParamXoverFreq;
        if (std::find(changed.begin(), changed.end(), parameter) == changed.end())
            changed.push_back(parameter);
    }
    if (crossover || static_cast<int>(changed.size()) > kMostSingleValues) {
        // The loudspeaker designs its crossover from a whole block.
        Send(messages::SettingsBlockSet(alone, after));
    } else {
        for (const int parameter : changed) {
            const int value = parameter == kParamDelay ? to.settings.delay : after[static_cast<std::size_t>(parameter)];
            Send(messages::SettingsValueSet(alone, static_cast<std::uint8_t>(parameter),
                                            static_cast<std::uint16_t>(value)));
        }
    }
    if (from.info.name != to.info.name)
        Send(messages::NameSet(alone, to.info.Name()));
    const struct {
        int number;
        std::uint8_t from, to;
    } values[] = {
        {kInfoHighPassOn, from.info.highPassOn, to.info.highPassOn},
        {kInfoLoudnessOn, from.info.loudnessOn, to.info.loudnessOn},
        {kInfoFeedbackOn, from.info.feedbackOn, to.info.feedbackOn},
        {kInfoPreset, from.info.preset, to.info.preset},
    };
    for (const auto& v : values) {
        if (v.from != v.to)
            Send(messages::InfoValueSet(alone, static_cast<std::uint8_t>(v.number), v.to));
    }
    // Last, so that everything before still reaches it in its old group.
    if (from.info.group != to.info.group)
        Send(messages::GroupSet(alone, to.info.group));
}

// ---------------------------------------------------------------- A/B compare

void CConsole::SendSettingsAlone(int slot, const LoudspeakerData& before)
{
    const CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(slot);
    const LoudspeakerInfo& info = loudspeaker.Info();
    const messages::Address alone{static_cast<std::uint8_t>(systemPanel_.DeviceId(slot)), info.group};
    Send(messages::SettingsBlockSet(alone, SettingsToPayload(loudspeaker.Settings())));
    // The switches of the set that travel as information bytes.
    const struct {
        int number;
        std::uint8_t from, to;
    } switches[] = {
        {kInfoHighPassOn, before.info.highPassOn, info.highPassOn},
        {kInfoLoudnessOn, before.info.loudnessOn, info.loudnessOn},
        {kInfoFeedbackOn, before.info.feedbackOn, info.feedbackOn},
    };
    for (const auto& s : switches) {
        if (s.from != s.to)
            Send(messages::InfoValueSet(alone, static_cast<std::uint8_t>(s.number), s.to));
    }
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
