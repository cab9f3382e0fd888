#pragma once

#include "app/FileFolders.h"
#include "app/ProjectState.h"
#include "app/RecentProjects.h"
#include "app/RedrawHold.h"
#include "app/SystemFiles.h"
#include "comm/LineController.h"
#include "comm/LineMessages.h"
#include "comm/LineMonitor.h"
#include "comm/SentNotice.h"
#include "comm/TransferRunner.h"
#include "model/EditHistory.h"
#include "panels/DeviceListPanel.h"
#include "panels/EditPanel.h"
#include "panels/InfoPanel.h"
#include "panels/SystemPanel.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/RemoteAccess.h"
#include "session/SystemSession.h"
#include "ui/Panel.h"
#include "ui/PanelOwner.h"
#include "ui/SkinImage.h"
#include "ui/StepGesture.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the command line asks of the start: a project to load, and a device
// to use for the configured port during this run only.
struct StartOptions {
    std::string projectFile;
    std::string portDevice;
};

// The main window: owns the skin pictures, the panels and the back buffer,
// lays the panels out, composes the client area off screen, routes input to
// the panels and the focus control, and turns control notices into actions.
class CConsole final : public IWindowClient, public IPanelOwner, public ISessionListener {
public:
    static constexpr int kOuterWidth = 960;
    static constexpr int kOuterHeight = 700;
    static constexpr int kLogoTimer = 1;
    static constexpr int kLogoMs = 3000;
    static constexpr int kStatusPollMs = CStatusPolling::kPeriodMs;

    // Input-block bits (set while a scan runs).
    static constexpr std::uint8_t kBlockMouse = 0x01;
    static constexpr std::uint8_t kBlockKeys = 0x02;

    explicit CConsole(Platform& platform);
    ~CConsole() override;
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    static const char* Title() { return "T:RX Editor Demo v1.0"; }

    // The create handler: builds the screen inside the freshly made window.
    // Returns 0, or -1 when the window cannot be used.
    int Create(IWindowHost& host, const StartOptions& options = {});

    // Panel list (ascending by layer; among equal layers the last opened first).
    bool OpenPanel(CPanel* panel) override;
    bool ClosePanel(CPanel* panel) override;
    bool ResortPanel(CPanel* panel) override;
    CPanel* FindPanel(int x, int y) const;
    const std::vector<CPanel*>& Panels() const { return panels_; }

    // Painting: RepaintRect paints at once through the back buffer, unless
    // the redraw flag is 0. Paint(nullptr) paints the whole client area.
    void RepaintRect(const Rect& rect) override;
    void Paint(const Rect* rect);

    // Focus control and input blocking.
    void SetFocusControl(CWidget* control) override;
    CWidget* GetFocusControl() const override { return focus_; }
    void SetInputBlock(std::uint8_t bits) { inputBlock_ = bits; }
    std::uint8_t InputBlock() const { return inputBlock_; }

    // The one stored setting: the serial port number.
    void ReadPortSetting();
    void WritePortSetting();
    void ShowConfiguration();
    int SerialPort() const { return serialPort_; }

    // The remote for a browser (ConsoleRemote.cpp): Settings > Remote
    // Access... shows it, and the status lines say when a page connects or
    // leaves. It outlives nothing of the window's; none: no remote.
    void SetRemoteAccess(IRemoteAccess* remote);
    void ShowRemoteAccess();

    // Brings the serial link into use on the configured port: closes it,
    // opens it again, starts polling and pacing. False when the port cannot
    // be opened; the status lines then say why (ConsolePort.cpp).
    bool Connect();
    CLineController& Line() { return line_; }
    CLineMonitor& LineMonitor() { return lineMonitor_; }
    // SCAN found the link closed: a message box with the port, its device,
    // why it is closed and what to do.
    void ExplainClosedLine();

    // Repaint requests are dropped while a hold lives, and until the first
    // frame is composed.
    [[nodiscard]] CRedrawHold HoldRedraw() { return CRedrawHold(redrawHolds_); }
    bool Redraw() const { return redrawHolds_ == 0; }
    bool StatusTextOn() const { return statusText_ != 0; }

    // The edit page shows loudspeaker i's record; the values it sent are
    // forgotten, so that an edit goes out afresh. Loading holds the repaints
    // back until every control has its value.
    void LoadLoudspeaker(int i);
    // A loudspeaker joins the system as the next member, with its row in the
    // device list, as a scan adds one. False when all sixteen are in.
    bool AddFoundLoudspeaker() { return session_.AddFound(); }
    // The loudspeaker system the window is a view of.
    CSystemSession& Session() { return session_; }
    // Loudspeakers found on the line; edits with LINK on reach this many slots.
    int FoundCount() const { return system_.GetFound(); }

    // The 200 ms status requests to the loudspeakers (CStatusPolling).
    void StartStatusPolling();
    void StopStatusPolling();
    bool IsStatusPolling() const { return session_.Polling().IsRunning(); }

    // The scan of the line (SCAN): false, with the key back off, while the
    // link is not polling.
    bool StartScan();

    // Live edits: undo and redo, and each loudspeaker's A and B settings.
    void Undo();
    void Redo();
    void CompareAB();
    const CEditHistory& History() const { return session_.History(); }
    const CCompareSets& CompareSets() const { return session_.CompareSets(); }
    bool IsScanning() const { return session_.IsScanning(); }
    // SCAN pressed by the program (the command line asks for a scan at start).
    void PressScan();
    // A project opened from outside (a later copy started with it): offers
    // to save first and loads it as LOAD does. Nothing while a scan runs.
    void OpenProject(const std::string& path);

    // A dump or firmware image from a file to the current loudspeaker
    // (ConsoleTransfers.cpp).
    const CTransferRunner& Transfers() const { return transfers_; }
    // Whether the project changed since SAVE or LOAD; the read-back after a
    // lost line; a project being sent.
    const CProjectState& Project() const { return project_; }
    // File > Open Recent.
    const CRecentProjects& RecentProjects() const { return recent_; }
    const CLineSync& Sync() const { return session_.Sync(); }
    bool IsSendingProject() const { return session_.IsSendingProject(); }

    // The picture as the main window loaded it; an empty one for a picture
    // it does not load.
    CSkinImage& Image(const skin::Picture& picture);
    CSystemPanel& SystemPanel() { return systemPanel_; }
    CEditPanel& EditPanel() { return editPanel_; }
    CDeviceListPanel& DeviceListPanel() { return deviceListPanel_; }
    CInfoPanel& InfoPanel() { return infoPanel_; }

    // IWindowClient
    void OnPaint(const Rect& area) override;
    void OnSize(SizeKind kind, int cx, int cy) override;
    void OnLButtonDown(unsigned flags, int x, int y) override;
    void OnLButtonUp(unsigned flags, int x, int y) override;
    void OnRButtonDown(unsigned flags, int x, int y) override;
    void OnRButtonUp(unsigned flags, int x, int y) override;
    void OnMouseMove(unsigned flags, int x, int y) override;
    void OnMouseWheel(unsigned flags, int x, int y, int up, int right) override;
    void OnMouseLeave() override;
    void OnLButtonDblClk(unsigned flags, int x, int y) override;
    void OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags) override;
    void OnChar(unsigned ch, unsigned repeat, unsigned keyFlags) override;
    void OnCommand(int command) override;
    bool IsCommandEnabled(int command) const override;
    bool IsCommandChecked(int command) const override;
    bool IsCommandShown(int command) const override;
    std::string CommandText(int command) const override;
    bool OnCloseRequest() override;
    void OnDestroy() override;

    // IPanelOwner: the controls' notices.
    void OnChildValueChanged(int id) override;
    void OnChildClicked(int id) override;
    void OnChildEdited(int id) override;
    void OnChildMouseDown(int id, unsigned flags, int x, int y) override;
    void OnChildMouseUp(int id, unsigned flags, int x, int y) override;
    void OnChildMouseMove(int id, unsigned flags, int x, int y) override;
    ITimerService& Timers() override { return *platform_.timers; }

    // ISessionListener: the screen follows the records and the line.
    void OnParameterChanged(int slot, ParameterId parameter, int band) override;
    void OnRecordChanged(int slot) override;
    void OnModeChanged(int slot) override;
    void OnIdentityChanged(int slot) override;
    void OnAnsweringChanged(int slot) override;
    void OnMembersChanged() override;
    void OnMemberAdded(int slot) override;
    void OnCurrentChanged() override;
    void OnScanProbe(std::uint8_t id, int blink) override;
    void OnScanEnded() override;
    void OnStatus(int slot, const line::StatusReply& reply) override;
    // The line went away (every row offline), came back by itself, or a
    // network line connected in the background, or could not (the status
    // lines say why; a SCAN pressed meanwhile starts, or explains, then).
    void OnLineEvent(int event) override;

    // The pictures the main window loads for the pages.
    static constexpr std::size_t kSkinCount = 18;

private:
    // The fonts registered and the skin pictures decoded, in load order.
    struct Prepared {
        int fontsAdded = 0;
        std::array<Bitmap, kSkinCount> pictures;
    };
    static Prepared Prepare();
    void AddFonts(int added);
    // Tells the user when the settings file was too large and was set aside.
    void ReportSetAsideSettings();
    void LoadSkinImages(std::array<Bitmap, kSkinCount>& pictures);
    void CreatePanels();
    void Layout(int cx, int cy);
    void OnLogoTimer();
    void RouteButtonDown(bool left, unsigned flags, int x, int y);
    void RouteButtonUp(bool left, unsigned flags, int x, int y);
    EditPanelImages EditImages();
    void AddFirstLoudspeaker();

    // Control notices by panel (ConsoleHandlers.cpp). Each notice reaches
    // the handler of the page whose ID range holds the control.
    struct NoticeRoute;
    static const NoticeRoute* RouteOf(int id);
    void OnEditValueChanged(int id);
    void OnSystemValueChanged(int id);
    void OnEditClicked(int id);
    void OnSystemClicked(int id);
    void OnEditEdited(int id);
    void OnDeviceListClicked(int id);
    // The editable parameters described once (model/ParameterDescriptions):
    // a clicked (or edited) notice of control `id`; false when it sends no
    // described parameter.
    bool ApplyParameter(bool clicked, int id);
    void OnIgnored(int id);
    void OnGroupChanged();
    void OnPresetClicked(int id);
    void OnReleaseTimeClicked();
    void OnDelayEdited();
    void OnPageSelected(int page);
    void OnLoadChanged();
    void OnSaveChanged();
    void OnImportClicked();
    void OnLoudspeakerPressed(int i);

    // The edit panel's control values.
    float Value(int id) const;
    int IntValue(int id) const;
    std::uint8_t Byte(int id) const;

    // The project and preset files (ConsoleFiles.cpp); true when done.
    // SAVE offers the current project's name unless Save As... asked for a
    // new one.
    bool SaveProject();
    bool LoadProject();
    // Loads the project at `path`, as LOAD does after its file dialog.
    bool LoadProjectFrom(const std::string& path);
    bool ExportPreset();
    bool ImportPreset();

    // Mute and solo, store, the status text and the information page
    // (ConsoleSystem.cpp).
    using ModeKey = CLoudspeakerSystem::ModeKey;
    // MUTE or SOLO of the loudspeaker in slot i was pressed.
    void PressModeKey(ModeKey key, int i);
    // Says so on the status lines when the members have no device IDs (a
    // project loaded without a scan); true then.
    bool ShowIfNotScanned();
    void StorePreset();
    void ShowStatus(int id);
    void ShowInfoPage();

    // Undo, redo and A/B compare (ConsoleHistory.cpp).
    static std::string StepName(int id);
    static bool IsUndoableEdit(int id);
    void BeginEditStep(int id);
    void EndEditStep();
    void ClearHistory();
    void TakeBaseline();
    void ResetCompareSets();
    // After an undo or redo: the page, the project's mark and the status
    // lines with the value the step brought back.
    void StepTaken(const EditStep* step);
    void CopyCompareSet(bool aToB);

    // The menu commands that stand for a key or the page selector
    // (ConsoleMenu.cpp): offered exactly while that control takes a click.
    bool ControlsTakeClicks() const;
    // True when `command` is one of these; nothing for another command.
    bool OnMenuCommand(int command);
    std::optional<bool> IsMenuCommandEnabled(int command) const;
    void SaveProjectAs();
    // File > Save: the project's own file when it has one, else Save As.
    bool SaveToOwnFile();
    // File > New Project, Open... and Open Recent: after the question for a
    // changed project, which Cancel ends the whole action with.
    void NewProject();
    void OpenProjectFromMenu();
    void OpenRecent(std::size_t index);
    // Loads `path` as Open... does once it is chosen; true when loaded.
    bool OpenChosenProject(const std::string& path);
    void ShowPage(int page);
    void ShowAbout();
    // File > Export Report...: every member's settings as a PDF or an HTML
    // page (ConsoleReport.cpp).
    bool ExportReport();
    // Edit > Import EQ Filters... and Export EQ Filters...: a filter list
    // fitted to the current loudspeaker's bands, or its bands as one.
    bool ImportEqFilters();
    bool ExportEqFilters();
    SettingsReport BuildReport(const ReportDetails& details);
    // The installation's details as last given, the project's name offered
    // from its file.
    ReportDetails RememberedReportDetails() const;
    void RememberReportDetails(const ReportDetails& details);

    // The editor and the loudspeakers in step (ConsoleSync.cpp): sending the
    // project, the read-back after a lost line, whether the project changed
    // and the window's title.
    void SendProjectToLoudspeakers(bool confirmed = false);
    bool CanSendProject() const;
    // After LOAD: when the loudspeakers found hold other settings than the
    // project, the status lines say so and a message offers to send it.
    void OfferToSendProject();
    // The same, once the handler that loaded it has finished.
    void PostOfferToSendProject();
    // The read-back found loudspeakers and editor both changed: true sends
    // the editor's settings.
    bool AskDifferences(const std::vector<CLineSync::Difference>& differences);
    void MarkProjectChanged();
    void UpdateTitle();
    // "COM3 (/dev/ttyUSB1)": the port and the device behind it.
    std::string PortName() const;
    // The same for a line given for this run; empty otherwise.
    std::string LineName() const;
    // Closing with a changed project asks to save it; false keeps the window.
    bool ConfirmCloseProject();
    // A changed project: Save (to its own file when it has one), Discard or
    // Cancel. False when the user cancelled, or the save did not happen.
    bool SettleChanges();

    // The transfer commands of the File menu (ConsoleTransfers.cpp).
    bool CanStartTransfer(CTransferRunner::Kind kind) const;
    void StartTransfer(CTransferRunner::Kind kind);

    // The screen's side of the scan and of the replies (ConsoleLine.cpp).
    void SetStatusLines(const std::string& line1, const std::string& line2);
    // Row i shows slot i's name, ID, group and mode.
    void FillRow(int i);
    // The keys of row i and the edit page follow slot i's mode.
    void ShowMode(int i);

    // The port (ConsolePort.cpp): the devices the configuration dialog
    // chose, stored in the settings; the status lines after a failed
    // connect; whether a scan found loudspeakers to poll.
    void StorePortDevices(const PortConfiguration& configuration);
    void ShowPortClosed();
    bool LoudspeakersKnown() const { return session_.LoudspeakersKnown(); }
    void OnLineLost();

    Platform& platform_;
    IWindowHost* host_ = nullptr;
    IRemoteAccess* remote_ = nullptr;
    int remotePages_ = 0;
    // The records and the line; the pages below are views of them.
    CSystemSession session_;
    CLoudspeakerSystem& system_ = session_.System();
    CLineController& line_ = session_.Line();

    std::array<CSkinImage, kSkinCount> images_;
    CSkinImage notLoaded_;
    CEditPanel editPanel_;
    CSystemPanel systemPanel_{session_.System()};
    CDeviceListPanel deviceListPanel_;
    CInfoPanel infoPanel_;
    CTransferRunner transfers_;
    // Says "Stored in" once STORE's frames went out.
    CSentNotice stored_;
    CFileFolders folders_{platform_.settings, platform_.dialogs};
    CSystemFiles files_{folders_, platform_.dialogs};
    CRecentProjects recent_{platform_.settings};
    // The device given on the command line for this run, which the title names.
    std::string runDevice_;
    bool saveAsNew_ = false;
    // Hears the line only while its window is open.
    CLineMonitor lineMonitor_;

    // Composed into when the host offers no screen buffer.
    Bitmap backBuffer_;
    std::vector<CPanel*> panels_;
    // The wheel and the arrow keys on the control under the pointer; a run
    // of notches is one undo step.
    CStepGesture steps_{*platform_.timers, panels_, [this] { EndEditStep(); }};
    std::deque<Rect> repaintList_;
    CWidget* focus_ = nullptr;
    int redrawHolds_ = 0;
    // Until Create has composed the first frame, repaints are held.
    std::optional<CRedrawHold> startHold_;
    std::uint8_t statusText_ = 0;
    std::uint8_t inputBlock_ = 0;
    int serialPort_ = 1;
    ITimerService::Handle logoTimer_ = 0;
    // The slot the edit page shows, or -1.
    int shown_ = -1;
    bool created_ = false;
    bool destroyed_ = false;
    // Whether the project changed since SAVE or LOAD, and its file.
    CProjectState project_;
    // Posted work runs only while the window still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Made at construction, taken by Create.
    std::future<Prepared> prepared_;
};
