#pragma once

#include "comm/LineClient.h"
#include "comm/LineController.h"
#include "comm/LineMessages.h"
#include "model/EditHistory.h"
#include "model/LoudspeakerSystem.h"
#include "model/ParameterDescriptions.h"
#include "platform/Dialogs.h"
#include "platform/SerialDevice.h"
#include "platform/Timers.h"
#include "session/EditSender.h"
#include "session/LineScan.h"
#include "session/LineSync.h"
#include "session/ProjectSending.h"
#include "session/Scenes.h"
#include "session/SessionListener.h"
#include "session/StatusPolling.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The loudspeaker system as every client sees it: the session owns the
// records (CLoudspeakerSystem) and is the line's one client. An edit, from
// whichever client, goes into the records first and then onto the line;
// a reply goes into the records; and every listener hears what changed.
// The scan, the status polling, the line sync across a lost line, the undo
// history and each loudspeaker's A/B sets live here, so the editor's window,
// trx-ctl and the tests drive the same rules.
class CSystemSession final : public ILineClient {
public:
    // What OnLineEvent carries.
    enum LineEvent : int {
        kScanCut, // the line went away under a scan, which ended with what answered so far
        kLineLost,
        kLineBack,
        kLineConnected,
        kConnectFailed,
        kLineSettingsRefused,
    };

    // What the owner (the window, or trx-ctl) decides; the session asks
    // nothing of the user itself.
    struct Owner {
        // The read-back after a lost line found loudspeakers holding other
        // settings than the editor, which has edits of them: true sends the
        // editor's settings, false takes the loudspeakers'. Without it the
        // editor's settings go out.
        std::function<bool(const std::vector<CLineSync::Difference>& differences)> askDifferences;
        // Whether the status polling is on the edit page (the current
        // loudspeaker asked on every beat).
        std::function<bool()> pollsCurrent;
        // Slot's settings were replaced by what its loudspeaker holds.
        std::function<void(int slot)> settingsTaken;
        // The project was sent (or its send ended).
        std::function<void(const ProjectSendOutcome& outcome)> projectSent;
    };

    CSystemSession(ITimerService& timers, ISerialPorts& ports, IDialogs& dialogs);
    ~CSystemSession() override;
    CSystemSession(const CSystemSession&) = delete;
    CSystemSession& operator=(const CSystemSession&) = delete;

    void SetOwner(Owner owner) { owner_ = std::move(owner); }
    void AddListener(ISessionListener* listener);
    void RemoveListener(ISessionListener* listener);

    CLoudspeakerSystem& System() { return system_; }
    const CLoudspeakerSystem& System() const { return system_; }
    CLineController& Line() { return line_; }
    const CLineController& Line() const { return line_; }
    const CEditHistory& History() const { return history_; }
    const CCompareSets& CompareSets() const { return compare_; }
    const CLineSync& Sync() const { return sync_; }
    CStatusPolling& Polling() { return polling_; }
    const CStatusPolling& Polling() const { return polling_; }
    bool IsScanning() const { return scan_.IsScanning(); }
    bool IsSendingProject() const { return projectSending_.IsRunning(); }
    // A scan found loudspeakers to poll, and none runs now.
    bool LoudspeakersKnown() const;
    // `device` answered the last scan.
    bool IsFoundByScan(int device) const { return scan_.IsFound(device); }

    // ------------------------------------------------------------ edits
    // Each goes to the current loudspeaker (with LINK on, to its group).

    // A described parameter takes the record value `value` (clamped to
    // what the band may hold). Returns false, changing nothing, for a value
    // the description refuses.
    bool Edit(ParameterId parameter, int band, int value);
    // The delay in stored samples (what the shown value and unit stand for).
    void SetDelaySamples(std::uint16_t samples);
    // False, changing and sending nothing, for a name the loudspeaker
    // cannot hold (LoudspeakerInfo::NameProblem), from whichever client.
    bool SetName(const std::string& name);
    void SetGroup(int group);
    // One of USER, MONITOR, SIDE (its code) or none (FACTORY, 0).
    void SetPreset(std::uint8_t code);
    void FiltersClear();
    // MUTE or SOLO of the loudspeaker in slot i among the found ones.
    void PressModeKey(CLoudspeakerSystem::ModeKey key, int slot);
    // STORE: the two commands, the last of which is returned (empty when
    // there is no current loudspeaker).
    std::optional<line::StoreCommand> StorePreset();
    void CopySettings();
    void PasteSettings();
    void ResetSettings();
    // Into the current loudspeaker, and sent; false without one.
    bool ImportPreset(const PresetRecord& record);
    void SetLink(bool on);

    // ------------------------------------------------------------ the system

    // Makes slot i current; nothing when it already is.
    void Select(int slot);
    // A loudspeaker joins as the next member (the first at start, or one
    // that a test adds as a scan would). False when all sixteen are in.
    bool AddFound();
    // The records of a project replace the system's; true when complete.
    bool TakeProject(const ProjectContents& project);
    // With the file beside it: a companion read puts each record where its
    // loudspeaker is and makes a later send match by loudspeaker; a damaged
    // or missing one leaves the project as without it.
    bool TakeProject(const ProjectContents& project, const CompanionContents& companion);
    // Whether the project taken came with its companion.
    bool ProjectKnowsLoudspeakers() const { return projectKnowsLoudspeakers_; }

    // ------------------------------------------------------------ scenes

    // The project's scenes (from its companion, or stored since).
    CSceneBook& Scenes() { return scenes_; }
    const CSceneBook& Scenes() const { return scenes_; }
    // The settings of every loudspeaker found, as scene `name`; false when
    // the name is refused or no room is left.
    bool StoreScene(const std::string& name);
    struct SceneRecall {
        std::vector<int> changed;          // the slots that were sent something
        std::vector<std::string> leftOver; // the scene's loudspeakers not on the line
    };
    // Each loudspeaker found takes its settings in the scene: only what
    // differs from what it holds is sent, and the whole recall is one undo
    // step. None when no recall can run now (a scan, a send, a read-back).
    std::optional<SceneRecall> RecallScene(const Scene& scene);
    // The scene recalled last, empty once the records are another system's.
    const std::string& RecalledScene() const { return recalledScene_; }

    // ------------------------------------------------------------ gestures, undo, A/B

    // An edit begins (a press, a click, a key, a wheel notch) and ends (the
    // release); every record it changed in between is one undo step.
    void BeginGesture(const std::string& name);
    void EndGesture();
    // The records as they stand are where the next step starts.
    void TakeBaseline();
    void ClearHistory();
    // Undo and redo act on the set that is heard: a step made in A while B
    // is heard switches the loudspeaker over to A first (and the other way).
    // The step taken, or none.
    const EditStep* Undo();
    const EditStep* Redo();
    // The current loudspeaker's other set becomes heard.
    void CompareAB();
    // A onto B or B onto A.
    void CopyCompareSet(bool aToB);
    void ResetCompareSets();
    void ResetCompareSet(int slot);

    // ------------------------------------------------------------ the line

    // Brings the line into use on port n (closes it first). False when it
    // cannot be opened now (or connects in the background).
    bool Connect(int portNumber);
    enum class ScanStart { Started, WhenConnected, LineClosed };
    ScanStart StartScan() { return StartScanOf(CDeviceScan::Ids().set()); }
    // A scan that probes `ids` only, each with the scan's own probe and
    // time, for a client that addresses loudspeakers it names by ID. Only a
    // line that is up takes it: a scan waiting for the line is a full one.
    ScanStart StartScanOf(CDeviceScan::Ids ids);
    // A scan was asked for while the line was still connecting.
    bool ScanWaitsForLine() const { return scanWhenConnected_; }
    void StopScan() { scan_.Stop(); }
    void StartPolling();
    void StopPolling();
    // Sends the project's records to the loudspeakers found.
    bool SendProject(bool confirmed);
    bool CanSendProject() const;
    // What each found loudspeaker holds as far as its answers and what was
    // sent to it since tell, by slot; none where that is not known.
    std::vector<std::optional<LoudspeakerSettings>> HeldSettings() const;
    // Another program's project (its user asked there): the records go to
    // the loudspeakers found as the window's send sends them, without its
    // question or message box, and become the records of the loudspeakers
    // that got them. False, sending nothing, when no send can start now.
    // With `companion` each record goes to the loudspeaker it was saved
    // from, and those of the other crossover kind only where `overridden`
    // names them.
    bool SendProjectFor(std::vector<LoudspeakerSettings> records, CProjectSending::Told told,
                        const ProjectCompanion* companion = nullptr, std::vector<int> overridden = {});
    // The send SendProjectFor would make now, for its table.
    CProjectSend PlanProjectFor(std::span<const LoudspeakerSettings> records, const ProjectCompanion* companion,
                                std::vector<int> overridden) const;
    // The window closes: nothing more is scanned, probed or polled, the
    // loudspeakers hear the editor go offline (unless a loader reads the
    // line) and the port is closed.
    void Shutdown(bool loaderReadsLine);
    // What is queued, sent as the editor's handlers send it.
    void Send(const line::Message& message) { sender_.Send(message); }

    // The coefficients of the crossover sections loudspeaker `d`'s model has.
    static std::array<float, line::kCrossoverCoefficients> CrossoverCoefficients(const LoudspeakerData& d);

    // ILineClient
    void OnReplyTimeout(int code, int device) override;
    void OnStatusReply(const line::StatusReply& reply) override;
    void OnInfoBlockReply(const line::InfoBlockReply& reply) override;
    void OnSettingsBlockReply(const line::SettingsBlockReply& reply) override;
    void OnIdentifyReply(const line::IdentifyReply& reply) override;
    void OnIdentityReply(const line::IdentityReply& reply) override;
    void OnLineLost() override;
    void OnLineBack() override;
    void OnLineConnected() override;
    void OnConnectFailed() override;
    void OnLineSettingsRefused() override;

private:
    template <typename F> void Notify(F&& f)
    {
        // A listener may remove itself while it is told.
        const std::vector<ISessionListener*> listeners = listeners_;
        for (ISessionListener* listener : listeners)
            f(*listener);
    }
    void NotifyRecord(int slot);
    // The slots `write` changes: with LINK on every found member of the
    // current group, else the current one.
    std::vector<int> EditedSlots() const;
    // Writes into every edited slot and tells the listeners.
    void WriteEdited(const std::function<void(LoudspeakerData&)>& write, ParameterId parameter, int band);
    void WriteInto(const std::vector<int>& slots, const std::function<void(LoudspeakerData&)>& write,
                   ParameterId parameter, int band);
    // What an edit of band `band` sends; `slots` are the loudspeakers it reached.
    void SendParameter(const ParameterDescription& p, int band, const std::vector<int>& slots);
    void MarkAnswered(int slot);
    void ScanCompleted();
    void OnReadBackFinished(const std::vector<CLineSync::Difference>& differences);
    void OnSettingsTaken(int slot);
    void TakeSentRecord(const ProjectSendBlock& block);
    CEditHistory::Records LiveRecords() const;
    void ApplyStep(const EditStep& step, bool undo);
    void SendDifference(int slot, const LoudspeakerData& from, const LoudspeakerData& to);
    void SendSettingsAlone(int slot, const LoudspeakerData& before);

    ITimerService& timers_;
    Owner owner_;
    std::vector<ISessionListener*> listeners_;
    CLoudspeakerSystem system_;
    CLineController line_;
    CEditSender sender_{line_, system_};
    CStatusPolling polling_;
    CLineScan scan_;
    CLineSync sync_;
    CProjectSending projectSending_;
    CEditHistory history_;
    CCompareSets compare_;
    bool scanWhenConnected_ = false;
    // The send under way carries records of another program's project.
    bool sendingOthers_ = false;
    bool projectKnowsLoudspeakers_ = false;
    CSceneBook scenes_;
    std::string recalledScene_;
};
