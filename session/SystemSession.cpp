#include "session/SystemSession.h"

#include "model/ValueTables.h"
#include "model/dsp/Crossover.h"
#include "session/EditMessages.h"

#include <algorithm>

CSystemSession::CSystemSession(ITimerService& timers, ISerialPorts& ports, IDialogs& dialogs)
    : timers_(timers), line_(timers, ports, *this),
      polling_(timers, line_, system_, [this] { return owner_.pollsCurrent && owner_.pollsCurrent(); }),
      scan_(timers, line_, system_,
            {[this](std::uint8_t id, int blink) { Notify([&](ISessionListener& l) { l.OnScanProbe(id, blink); }); },
             [this] { ScanCompleted(); }}),
      sync_(timers, line_, system_, polling_,
            {[this](int slot) { OnSettingsTaken(slot); },
             [this](const std::vector<CLineSync::Difference>& differences) { OnReadBackFinished(differences); }}),
      projectSending_(timers, dialogs, line_,
                      {[this](const ProjectSendBlock& block) {
                           sync_.BeforeSend(line::SettingsBlockSet{block.to, block.payload});
                           sync_.Known(block.slot, block.payload);
                           // Another program's record, or one the user sent in place of
                           // the slot's own: the slot holds what its loudspeaker got.
                           if (sendingOthers_ || block.record != block.slot)
                               TakeSentRecord(block);
                       },
                       [this](const ProjectSendOutcome& outcome) {
                           sendingOthers_ = false;
                           if (LoudspeakersKnown() && !line_.IsLineLost())
                               StartPolling();
                           if (owner_.projectSent)
                               owner_.projectSent(outcome);
                       }})
{
    // Nothing an edit sends goes into a lost line; the line sync keeps it.
    sender_.SetGate([this](const line::Message& message) { return sync_.BeforeSend(message); });
}

CSystemSession::~CSystemSession()
{
    scan_.Stop();
    sync_.Stop();
    polling_.Stop();
    line_.CancelRecovery();
}

void CSystemSession::AddListener(ISessionListener* listener)
{
    if (listener != nullptr && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void CSystemSession::RemoveListener(ISessionListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void CSystemSession::NotifyRecord(int slot)
{
    Notify([slot](ISessionListener& l) { l.OnRecordChanged(slot); });
}

bool CSystemSession::LoudspeakersKnown() const
{
    return !scan_.IsScanning() && scan_.FoundCount() > 0;
}

std::array<float, line::kCrossoverCoefficients> CSystemSession::CrossoverCoefficients(const LoudspeakerData& d)
{
    const auto hz = static_cast<float>(CrossoverFrequencyHz(d.settings.xoverFreq));
    return CCrossover::Designed(HasLowPassCrossover(d.model), d.settings.xoverType, hz);
}

// ---------------------------------------------------------------- edits

std::vector<int> CSystemSession::EditedSlots() const
{
    std::vector<int> slots;
    const int current = system_.GetCurrent();
    if (current < 0)
        return slots;
    if (system_.IsLinkOn()) {
        const std::uint8_t group = system_.Record(current).info.group;
        const int found = std::min(system_.GetFound(), kMaxLoudspeakers);
        for (int j = 0; j < found; ++j) {
            if (system_.Record(j).info.group == group)
                slots.push_back(j);
        }
    }
    // A loudspeaker loaded from a project may lie beyond the found ones:
    // it still takes its own edit.
    if (std::find(slots.begin(), slots.end(), current) == slots.end())
        slots.push_back(current);
    return slots;
}

void CSystemSession::WriteEdited(const std::function<void(LoudspeakerData&)>& write, ParameterId parameter, int band)
{
    WriteInto(EditedSlots(), write, parameter, band);
}

void CSystemSession::WriteInto(const std::vector<int>& slots, const std::function<void(LoudspeakerData&)>& write,
                               ParameterId parameter, int band)
{
    for (const int slot : slots)
        write(system_.Record(slot));
    for (const int slot : slots)
        Notify([slot, parameter, band](ISessionListener& l) { l.OnParameterChanged(slot, parameter, band); });
}

void CSystemSession::SendParameter(const ParameterDescription& p, int band, const std::vector<int>& slots)
{
    const LoudspeakerData* current = system_.CurrentRecord();
    if (current == nullptr)
        return;
    // With LINK one message reaches the whole group, but what a band's gain
    // reaches a loudspeaker as depends on its own band switch and bypass:
    // where the group's members would hear different values, each is told
    // its own, alone.
    if (system_.IsLinkOn() && (p.sent == Sent::GainHeard || p.sent == Sent::WhenHeard)) {
        const bool same = std::all_of(slots.begin(), slots.end(), [&](int slot) {
            return p.SentNow(system_.Record(slot), band) == p.SentNow(*current, band);
        });
        if (!same) {
            for (const int slot : slots) {
                const std::optional<int> heard = p.SentNow(system_.Record(slot), band);
                if (heard && system_.HasDeviceId(slot))
                    sender_.SettingsValueTo(system_.StatusAddress(slot), p.Number(band), *heard);
            }
            return;
        }
    }
    // A band's gain waits on the loudspeaker while the band is not heard.
    const std::optional<int> now = p.SentNow(*current, band);
    if (!now)
        return;
    const int number = p.Number(band);
    if (p.carrier == Carrier::Settings)
        sender_.SettingsValue(number, *now);
    else if (p.carrier == Carrier::Info)
        sender_.InfoValue(number, *now);
    else if (p.carrier == Carrier::Crossover)
        sender_.Crossover(number, *now, CrossoverCoefficients(*current));
}

bool CSystemSession::Edit(ParameterId parameter, int band, int value)
{
    const ParameterDescription& p = Describe(parameter);
    if (system_.GetCurrent() < 0 || band < 0 || band >= p.bands)
        return false;
    const int v = std::clamp(value, p.minimum, p.maximum);
    // What this band of this model cannot be is refused, from any client.
    if (!p.Offers(band, *system_.CurrentRecord(), v))
        return false;
    // What travels as more than one value, or to the one loudspeaker.
    switch (parameter) {
    case ParameterId::Group:
        SetGroup(v);
        return true;
    case ParameterId::Preset:
        SetPreset(static_cast<std::uint8_t>(v));
        return true;
    case ParameterId::Delay:
        SetDelaySamples(static_cast<std::uint16_t>(v));
        return true;
    default:
        break;
    }
    const auto k = static_cast<std::size_t>(band);
    // What LINK does not reach stays the current loudspeaker's alone.
    const std::vector<int> slots = p.followsLink ? EditedSlots() : std::vector<int>{system_.GetCurrent()};
    WriteInto(
        slots, [&p, k, v](LoudspeakerData& d) { p.write(d, k, v); }, parameter, band);
    SendParameter(p, band, slots);
    return true;
}

void CSystemSession::SetDelaySamples(std::uint16_t samples)
{
    if (system_.GetCurrent() < 0)
        return;
    WriteEdited([samples](LoudspeakerData& d) { d.settings.delay = samples; }, ParameterId::Delay, 0);
    sender_.SettingsValue(kParamDelay, samples);
}

bool CSystemSession::SetName(const std::string& name)
{
    LoudspeakerData* current = system_.CurrentRecord();
    if (current == nullptr || !LoudspeakerInfo::NameProblem(name).empty())
        return false;
    current->info.SetName(name);
    sender_.Name(current->info.Name());
    NotifyRecord(system_.GetCurrent());
    return true;
}

void CSystemSession::SetGroup(int group)
{
    LoudspeakerData* current = system_.CurrentRecord();
    if (current == nullptr)
        return;
    current->info.group = static_cast<std::uint8_t>(group);
    system_.SetCurrentGroup(group);
    sender_.Group(group);
    Notify([](ISessionListener& l) { l.OnCurrentChanged(); });
}

void CSystemSession::SetPreset(std::uint8_t code)
{
    if (system_.GetCurrent() < 0)
        return;
    sender_.Preset(code);
    WriteEdited([code](LoudspeakerData& d) { d.info.preset = code; }, ParameterId::Preset, 0);
}

void CSystemSession::FiltersClear()
{
    sender_.FiltersClear();
}

void CSystemSession::PressModeKey(CLoudspeakerSystem::ModeKey key, int slot)
{
    const int found = std::min(system_.GetFound(), system_.GetCount());
    if (slot < 0 || slot >= found)
        return;
    for (const CLoudspeakerSystem::MuteMessage& message : system_.PressModeKey(key, slot))
        sender_.Send(line::MuteSet{message.to, message.muted});
    for (int j = 0; j < found; ++j)
        Notify([j](ISessionListener& l) { l.OnModeChanged(j); });
}

std::optional<line::StoreCommand> CSystemSession::StorePreset()
{
    const auto to = system_.CurrentAddress();
    if (!to)
        return std::nullopt;
    const std::vector<line::StoreCommand> store = editmessages::StorePreset(*to);
    for (const line::StoreCommand& command : store)
        sender_.Send(command);
    return store.back();
}

void CSystemSession::CopySettings()
{
    system_.CopySettings();
}

void CSystemSession::PasteSettings()
{
    if (system_.GetCurrent() < 0)
        return;
    system_.PasteSettings();
    NotifyRecord(system_.GetCurrent());
    sender_.SettingsBlock();
}

void CSystemSession::ResetSettings()
{
    if (system_.GetCurrent() < 0)
        return;
    system_.ResetSettings();
    NotifyRecord(system_.GetCurrent());
    sender_.SettingsBlock();
}

bool CSystemSession::ImportPreset(const PresetRecord& record)
{
    if (!system_.ImportPreset(record))
        return false;
    const int current = system_.GetCurrent();
    NotifyRecord(current);
    Notify([](ISessionListener& l) { l.OnCurrentChanged(); });
    // No status request may slip in between the three sends; the polling
    // then asks the loudspeaker what it holds.
    StopPolling();
    sender_.SettingsBlock();
    sender_.InfoBlock();
    sender_.InfoBlock();
    StartPolling();
    // The imported settings are A and B alike.
    ResetCompareSet(current);
    return true;
}

void CSystemSession::SetLink(bool on)
{
    system_.SetLink(on);
    // The same value now reaches other loudspeakers.
    line_.ForgetSentSettings();
}

// ---------------------------------------------------------------- the system

void CSystemSession::Select(int slot)
{
    if (!system_.Select(slot))
        return;
    // Another loudspeaker: edits go out afresh.
    line_.ForgetSentSettings();
    Notify([](ISessionListener& l) { l.OnCurrentChanged(); });
}

bool CSystemSession::AddFound()
{
    if (!system_.Add())
        return false;
    const int slot = system_.GetCount() - 1;
    system_.SetFound(system_.GetCount());
    Notify([slot](ISessionListener& l) { l.OnMemberAdded(slot); });
    if (!history_.IsRecording())
        TakeBaseline();
    return true;
}

bool CSystemSession::TakeProject(const ProjectContents& project)
{
    return TakeProject(project, CompanionContents{});
}

bool CSystemSession::TakeProject(const ProjectContents& project, const CompanionContents& companion)
{
    projectKnowsLoudspeakers_ = companion.state == CompanionState::Read;
    scenes_.Replace(projectKnowsLoudspeakers_ ? companion.companion.scenes : std::vector<Scene>{});
    recalledScene_.clear();
    const bool complete =
        projectKnowsLoudspeakers_ ? system_.TakeProject(project, companion.companion) : system_.TakeProject(project);
    // Another system: nothing of the old one can be undone, and B starts as A.
    ResetCompareSets();
    ClearHistory();
    // The loudspeakers have not had these records.
    sync_.MarkAllEdited();
    line_.ForgetSentSettings();
    Notify([](ISessionListener& l) { l.OnMembersChanged(); });
    return complete;
}

// ---------------------------------------------------------------- scenes

bool CSystemSession::StoreScene(const std::string& name)
{
    return scenes_.Store(CaptureScene(system_, name));
}

std::optional<CSystemSession::SceneRecall> CSystemSession::RecallScene(const Scene& scene)
{
    if (scan_.IsScanning() || projectSending_.IsRunning() || sync_.IsReadingBack())
        return std::nullopt;
    EndGesture();
    const SceneMatch match = MatchScene(scene, system_);
    const std::vector<std::optional<LoudspeakerSettings>> held = HeldSettings();
    SceneRecall recall;
    recall.leftOver = match.leftOver;
    history_.Begin("Recall Scene " + scene.name);
    for (const SceneAssignment& a : match.assigned) {
        LoudspeakerData& live = system_.Record(a.slot);
        // From what the loudspeaker holds, where that is known.
        LoudspeakerData from = live;
        const auto at = static_cast<std::size_t>(a.slot);
        if (at < held.size() && held[at])
            from.settings = *held[at];
        const bool recordChanges = live.settings != a.settings;
        live.settings = a.settings;
        if (!ChangedParameters(from.settings, live.settings).empty()) {
            SendDifference(a.slot, from, live);
            recall.changed.push_back(a.slot);
        }
        if (recordChanges)
            NotifyRecord(a.slot);
    }
    EndGesture();
    recalledScene_ = scene.name;
    Notify([&](ISessionListener& l) { l.OnSceneRecalled(scene.name); });
    return recall;
}

// ---------------------------------------------------------------- history

CEditHistory::Records CSystemSession::LiveRecords() const
{
    CEditHistory::Records records;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int j = 0; j < found; ++j)
        records.push_back(system_.Record(j));
    return records;
}

void CSystemSession::TakeBaseline()
{
    history_.SetBaseline(LiveRecords());
}

void CSystemSession::ClearHistory()
{
    history_.Clear();
    TakeBaseline();
}

void CSystemSession::BeginGesture(const std::string& name)
{
    if (system_.GetCurrent() < 0 || scan_.IsScanning())
        return;
    history_.Begin(name);
}

void CSystemSession::EndGesture()
{
    if (!history_.IsRecording())
        return;
    std::vector<bool> setB;
    for (int j = 0; j < std::min(system_.GetFound(), system_.GetCount()); ++j)
        setB.push_back(compare_.HearingB(j));
    history_.End(LiveRecords(), setB);
}

void CSystemSession::ResetCompareSets()
{
    for (int j = 0; j < kMaxLoudspeakers; ++j)
        compare_.Reset(j, system_.Record(j));
}

void CSystemSession::ResetCompareSet(int slot)
{
    compare_.Reset(slot, system_.Record(slot));
}

const EditStep* CSystemSession::Undo()
{
    EndGesture();
    const EditStep* step = history_.Undo();
    if (step != nullptr)
        ApplyStep(*step, true);
    return step;
}

const EditStep* CSystemSession::Redo()
{
    EndGesture();
    const EditStep* step = history_.Redo();
    if (step != nullptr)
        ApplyStep(*step, false);
    return step;
}

void CSystemSession::ApplyStep(const EditStep& step, bool undo)
{
    const int current = system_.GetCurrent();
    bool currentChanged = false;
    for (const EditChange& change : step.changes) {
        if (change.slot >= system_.GetCount())
            continue;
        LoudspeakerData& live = system_.Record(change.slot);
        const LoudspeakerData heard = live;
        // Undo acts on what is heard: a loudspeaker that plays the other set
        // than the one the step was made in goes over to that set first, so
        // the step is heard taken back, and it hears the difference once.
        if (change.setB != compare_.HearingB(change.slot))
            compare_.Swap(change.slot, live);
        TakeEditablePart(live, compare_.Restore(change, undo, live));
        SendDifference(change.slot, heard, live);
        currentChanged = currentChanged || change.slot == current;
    }
    if (currentChanged)
        system_.SetCurrentGroup(system_.Record(current).info.group);
    for (const EditChange& change : step.changes) {
        if (change.slot < system_.GetCount())
            NotifyRecord(change.slot);
    }
    if (currentChanged)
        Notify([](ISessionListener& l) { l.OnCurrentChanged(); });
    TakeBaseline();
}

void CSystemSession::SendDifference(int slot, const LoudspeakerData& from, const LoudspeakerData& to)
{
    // A record no scan has given an ID goes to no loudspeaker.
    if (!system_.HasDeviceId(slot))
        return;
    const DeviceAddress alone{static_cast<std::uint8_t>(system_.DeviceId(slot)), from.info.group};
    for (const line::Message& message : editmessages::Difference(alone, from, to))
        sender_.Send(message);
}

void CSystemSession::SendSettingsAlone(int slot, const LoudspeakerData& before)
{
    if (!system_.HasDeviceId(slot))
        return;
    const LoudspeakerData& now = system_.Record(slot);
    const DeviceAddress alone{static_cast<std::uint8_t>(system_.DeviceId(slot)), now.info.group};
    for (const line::Message& message : editmessages::CompareSet(alone, before, now))
        sender_.Send(message);
}

void CSystemSession::CompareAB()
{
    const int current = system_.GetCurrent();
    if (current < 0)
        return;
    EndGesture();
    LoudspeakerData& data = system_.Record(current);
    const LoudspeakerData before = data;
    compare_.Swap(current, data);
    NotifyRecord(current);
    SendSettingsAlone(current, before);
    TakeBaseline();
}

void CSystemSession::CopyCompareSet(bool aToB)
{
    const int current = system_.GetCurrent();
    if (current < 0)
        return;
    EndGesture();
    LoudspeakerData& data = system_.Record(current);
    // Copying onto the set that is heard changes what the loudspeaker plays.
    const bool ontoHeard = aToB == compare_.HearingB(current);
    if (ontoHeard) {
        const LoudspeakerData before = data;
        compare_.OtherSet(current).ApplyTo(data);
        NotifyRecord(current);
        SendSettingsAlone(current, before);
    } else {
        compare_.SetOther(current, CompareSet::Of(data));
    }
    TakeBaseline();
}

// ---------------------------------------------------------------- the line

bool CSystemSession::Connect(int portNumber)
{
    // Nothing queued for the old port may go out on the new one.
    StopPolling();
    scanWhenConnected_ = false;
    const bool connected = line_.Connect(portNumber);
    Notify([](ISessionListener& l) { l.OnLineTaken(); });
    return connected;
}

CSystemSession::ScanStart CSystemSession::StartScanOf(CDeviceScan::Ids ids)
{
    if (line_.Link().State() != LinkState::Polling) {
        // A network line still connecting: the scan starts once it is up.
        if (ids.all() && line_.Link().IsConnecting()) {
            scanWhenConnected_ = true;
            return ScanStart::WhenConnected;
        }
        return ScanStart::LineClosed;
    }
    StopPolling();
    // Another system: nothing of the old one is known or waits to be sent.
    sync_.Forget();
    history_.Clear();
    system_.Clear();
    Notify([](ISessionListener& l) { l.OnMembersChanged(); });
    scan_.Start(ids);
    return ScanStart::Started;
}

void CSystemSession::ScanCompleted()
{
    const int n = system_.GetCount();
    line_.Note({LineEventKind::ScanEnded, -1, n});
    ResetCompareSets();
    TakeBaseline();
    if (n != 0) {
        line_.StartPacing();
        StartPolling();
    }
    Notify([](ISessionListener& l) { l.OnScanEnded(); });
}

void CSystemSession::StartPolling()
{
    polling_.Start();
}

void CSystemSession::StopPolling()
{
    polling_.Stop();
    // Whatever held it is over by the next start.
    polling_.Hold(false);
}

bool CSystemSession::CanSendProject() const
{
    return !scan_.IsScanning() && !projectSending_.IsRunning() && !sync_.IsReadingBack();
}

bool CSystemSession::SendProject(bool confirmed)
{
    if (!CanSendProject())
        return false;
    const std::vector<LoudspeakerSettings> records = system_.ProjectMembers();
    const bool known = LoudspeakersKnown();
    // No status request comes between the blocks; polling goes on afterwards.
    StopPolling();
    line_.ForgetSentSettings();
    ProjectSendOptions options;
    const ProjectCompanion companion = system_.MembersCompanion();
    if (projectKnowsLoudspeakers_)
        options.companion = &companion;
    options.held = HeldSettings();
    if (projectSending_.Start(records, known ? system_.FoundLoudspeakersWithModels() : std::vector<ProjectSendTarget>{},
                              confirmed, std::move(options)))
        return true;
    if (known && !line_.IsLineLost())
        StartPolling();
    return false;
}

CProjectSend CSystemSession::PlanProjectFor(std::span<const LoudspeakerSettings> records,
                                            const ProjectCompanion* companion, std::vector<int> overridden) const
{
    ProjectSendOptions options;
    options.companion = companion;
    options.overridden = std::move(overridden);
    options.held = HeldSettings();
    return CProjectSend(records, system_.FoundLoudspeakersWithModels(), std::move(options));
}

bool CSystemSession::SendProjectFor(std::vector<LoudspeakerSettings> records, CProjectSending::Told told,
                                    const ProjectCompanion* companion, std::vector<int> overridden)
{
    if (!CanSendProject() || !LoudspeakersKnown() || line_.IsLineLost())
        return false;
    const std::vector<std::optional<LoudspeakerSettings>> held = HeldSettings();
    StopPolling();
    line_.ForgetSentSettings();
    sendingOthers_ = true;
    ProjectSendOptions options;
    options.companion = companion;
    options.overridden = std::move(overridden);
    options.held = held;
    if (projectSending_.StartFor(records, system_.FoundLoudspeakersWithModels(), std::move(told), std::move(options)))
        return true;
    sendingOthers_ = false;
    StartPolling();
    return false;
}

std::vector<std::optional<LoudspeakerSettings>> CSystemSession::HeldSettings() const
{
    std::vector<std::optional<LoudspeakerSettings>> held;
    const int found = std::min(system_.GetFound(), system_.GetCount());
    for (int slot = 0; slot < found; ++slot) {
        const std::optional<SettingsPayload> reported = sync_.Reported(slot);
        if (reported && !sync_.HasKeptEdits(slot))
            held.emplace_back(SettingsHolding(system_.Record(slot).settings, *reported));
        else
            held.emplace_back();
    }
    return held;
}

void CSystemSession::TakeSentRecord(const ProjectSendBlock& block)
{
    if (!CLoudspeakerSystem::IsSlot(block.slot))
        return;
    ApplySettingsPayload(system_.Record(block.slot).settings, block.payload);
    // What the editor showed of this loudspeaker is gone, as after a read-back.
    OnSettingsTaken(block.slot);
}

void CSystemSession::Shutdown(bool loaderReadsLine)
{
    // Straight to the link: the queue may be waiting for a reply.
    if (!loaderReadsLine)
        line_.WriteDirect(line::EditorOnline{false});
    scan_.Stop();
    sync_.Stop();
    StopPolling();
    line_.CancelRecovery();
    line_.StopPacing();
    line_.Link().Close();
    line_.ClearQueue();
    Notify([](ISessionListener& l) { l.OnLineTaken(); });
}

// ---------------------------------------------------------------- replies

void CSystemSession::MarkAnswered(int slot)
{
    if (slot < 0 || slot >= system_.GetCount())
        return;
    system_.NoteReply(slot);
    Notify([slot](ISessionListener& l) { l.OnAnsweringChanged(slot); });
}

void CSystemSession::OnIdentifyReply(const line::IdentifyReply& reply)
{
    const int device = reply.device;
    // Outside a scan (a member probed again after a lost line), and for a
    // second reply of the same loudspeaker, the system stays as it is.
    if (!scan_.IsScanning()) {
        const int member = system_.SlotOfDevice(device);
        MarkAnswered(member);
        sync_.OnAnswer(member);
        return;
    }
    if (!scan_.TakeIdentify(device))
        return;
    const int slot = system_.TakeIdentified(device, reply.model);
    if (slot < 0 || !AddFound())
        return;
    system_.SetAnswering(slot, true);
    Notify([slot](ISessionListener& l) { l.OnAnsweringChanged(slot); });
    Select(slot);
}

void CSystemSession::OnStatusReply(const line::StatusReply& reply)
{
    const int slot = system_.SlotOfDevice(reply.device);
    MarkAnswered(slot);
    // An edit counts as delivered once its loudspeaker answered after it.
    sync_.OnStatusReply(slot);
    if (slot >= 0)
        Notify([slot, &reply](ISessionListener& l) { l.OnStatus(slot, reply); });
}

void CSystemSession::OnInfoBlockReply(const line::InfoBlockReply& reply)
{
    const bool scanning = scan_.IsScanning();
    const int slot = system_.SlotForReply(reply.device, scanning);
    if (slot < 0)
        return;
    MarkAnswered(slot);
    // What the editor has of a loudspeaker edited while the line was lost
    // goes to it, not the other way.
    if (!scanning && sync_.KeepsOwnInfo(slot))
        return;
    system_.ReadInfoPayload(slot, reply.device, reply.payload);
    if (!scanning)
        NotifyRecord(slot);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CSystemSession::OnSettingsBlockReply(const line::SettingsBlockReply& reply)
{
    const bool scanning = scan_.IsScanning();
    const int slot = system_.SlotForReply(reply.device, scanning);
    if (slot < 0)
        return;
    MarkAnswered(slot);
    // Read back after a lost line: taken, sent over or asked about there.
    if (!scanning && sync_.OnSettingsReply(slot, reply.payload))
        return;
    system_.ReadSettingsPayload(slot, reply.payload);
    sync_.Known(slot, reply.payload);
    if (!scanning)
        NotifyRecord(slot);
    if (!history_.IsRecording())
        TakeBaseline();
}

void CSystemSession::OnIdentityReply(const line::IdentityReply& reply)
{
    const int slot = system_.SlotForReply(reply.device, scan_.IsScanning());
    if (slot < 0)
        return;
    system_.Record(slot).status = reply.status;
    MarkAnswered(slot);
    Notify([slot](ISessionListener& l) { l.OnIdentityChanged(slot); });
}

void CSystemSession::OnReplyTimeout(int code, int device)
{
    if (code == 0) {
        if (scan_.IsScanning()) {
            const int next = device + 1;
            Notify([next](ISessionListener& l) { l.OnScanProbe(static_cast<std::uint8_t>(next), next % 2); });
        }
        return;
    }
    if (code != 1 || scan_.IsScanning())
        return;
    const int slot = system_.SlotOfDevice(device);
    if (slot < 0)
        return;
    // One missed reply makes the slot one the polling asks again; only the
    // third in a row shows it offline.
    const bool wasOffline = system_.IsShownOffline(slot);
    system_.NoteMissedReply(slot);
    // What it was sent and did not confirm is kept for when it answers.
    sync_.OnMissedReply(slot);
    if (system_.IsShownOffline(slot) && !wasOffline)
        Notify([slot](ISessionListener& l) { l.OnAnsweringChanged(slot); });
}

void CSystemSession::OnLineLost()
{
    // A scan cannot go on without the line: it ends with what answered so far.
    if (scan_.IsScanning()) {
        scan_.Stop();
        ResetCompareSets();
        TakeBaseline();
        Notify([](ISessionListener& l) { l.OnLineEvent(kScanCut); });
    }
    StopPolling();
    // From here edits wait for the line's return instead of going into it.
    sync_.OnLineLost();
    projectSending_.OnLineLost();
    Notify([](ISessionListener& l) { l.OnLineEvent(kLineLost); });
}

void CSystemSession::OnLineBack()
{
    Notify([](ISessionListener& l) { l.OnLineEvent(kLineBack); });
    // The members come back online as they answer. Each known one is asked
    // again what it holds first; the polling's beat starts, and it asks
    // nothing until all had their turn.
    if (!LoudspeakersKnown())
        return;
    StartPolling();
    polling_.Hold(true);
    sync_.OnLineBack(system_.GetFound());
}

void CSystemSession::OnLineConnected()
{
    // A listener that pressed SCAN meanwhile starts it now (ScanWaitsForLine).
    Notify([](ISessionListener& l) { l.OnLineEvent(kLineConnected); });
    scanWhenConnected_ = false;
    if (!scan_.IsScanning() && LoudspeakersKnown())
        StartPolling();
}

void CSystemSession::OnConnectFailed()
{
    Notify([](ISessionListener& l) { l.OnLineEvent(kConnectFailed); });
    scanWhenConnected_ = false;
}

void CSystemSession::OnLineSettingsRefused()
{
    Notify([](ISessionListener& l) { l.OnLineEvent(kLineSettingsRefused); });
}

void CSystemSession::OnReadBackFinished(const std::vector<CLineSync::Difference>& differences)
{
    if (!differences.empty()) {
        std::vector<int> slots;
        for (const CLineSync::Difference& d : differences)
            slots.push_back(d.slot);
        const bool sendEditors = !owner_.askDifferences || owner_.askDifferences(differences);
        if (sendEditors)
            sync_.SendEditorSettings(slots);
        else
            sync_.TakeLoudspeakerSettings(differences);
    }
    polling_.Hold(false);
}

void CSystemSession::OnSettingsTaken(int slot)
{
    // What the editor showed of this loudspeaker is gone: its steps cannot
    // be undone on what it holds now.
    ResetCompareSet(slot);
    ClearHistory();
    NotifyRecord(slot);
    if (owner_.settingsTaken)
        owner_.settingsTaken(slot);
}
