#include "app/Console.h"

#include "comm/PortSetting.h"
#include "model/SettingTexts.h"
#include "platform/DrawContext.h"
#include "platform/Fonts.h"

#include <algorithm>
#include <future>
#include <span>

namespace {

// The skin pictures the main window holds for the pages, in load order.
constexpr const skin::Picture* kSkinLoadOrder[] = {
    &skin::kSystemBackground, &skin::kEditBackground, &skin::kDeviceListBackground,
    &skin::kInfoBackground,   &skin::kKnob,           &skin::kRedLamp,
    &skin::kYellowLamp,       &skin::kGreenLamp,      &skin::kPushButton,
    &skin::kSpinButton,       &skin::kBypassButton,   &skin::kToggleButton,
    &skin::kEqTypes,          &skin::kSmallKey,       &skin::kLogo,
    &skin::kRoundKey,         &skin::kVerticalThumb,  &skin::kHorizontalThumb,
};
static_assert(std::size(kSkinLoadOrder) == CConsole::kSkinCount);

// The block of system panel and right-hand page, centred in the client area.
constexpr int kBlockWidth = skin::kPageRect.right - skin::kSystemPanelRect.left;
constexpr int kBlockHeight = skin::kSystemPanelRect.Height();
constexpr int kSystemPanelWidth = skin::kSystemPanelRect.Width();

// Fills with black the parts of `area` that none of `covered` meets.
void FillUncovered(DrawContext& dc, const Rect& area, std::span<const Rect> covered)
{
    if (area.IsEmpty())
        return;
    if (covered.empty()) {
        dc.FillRect(area, Rgb(0, 0, 0));
        return;
    }
    const Rect c = covered.front().Intersect(area);
    const std::span<const Rect> rest = covered.subspan(1);
    if (c.IsEmpty()) {
        FillUncovered(dc, area, rest);
        return;
    }
    FillUncovered(dc, {area.left, area.top, area.right, c.top}, rest);
    FillUncovered(dc, {area.left, c.bottom, area.right, area.bottom}, rest);
    FillUncovered(dc, {area.left, c.top, c.left, c.bottom}, rest);
    FillUncovered(dc, {c.right, c.top, area.right, c.bottom}, rest);
}

} // namespace

CConsole::CConsole(Platform& platform)
    : platform_(platform), session_(*platform.timers, *platform.serial, *platform.dialogs),
      transfers_(*platform.timers, *platform.dialogs, line_), stored_(*platform.timers, line_),
      lineMonitor_(
          *platform.timers, [this](ILineObserver* observer) { line_.SetObserver(observer); },
          linedecode::ValueTexts{SettingValueText})
{
    CSystemSession::Owner owner;
    owner.askDifferences = [this](const std::vector<CLineSync::Difference>& differences) {
        return AskDifferences(differences);
    };
    owner.pollsCurrent = [this] { return systemPanel_.Page() == kPageEdit; };
    owner.settingsTaken = [this](int) { MarkProjectChanged(); };
    session_.SetOwner(std::move(owner));
    session_.AddListener(this);
    startHold_.emplace(redrawHolds_);
    // What needs no window is done meanwhile on a thread of its own: the
    // window is made in the time it takes.
    prepared_ = std::async(std::launch::async, [] { return Prepare(); });
}

CConsole::Prepared CConsole::Prepare()
{
    Prepared prepared;
    // A registration left behind by an earlier run must not stay doubled.
    fonts::RemoveProgramFonts();
    prepared.fontsAdded = fonts::AddProgramFonts();
    for (std::size_t i = 0; i < kSkinCount; ++i)
        prepared.pictures.at(i) = Bitmap::FromResource(kSkinLoadOrder[i]->id);
    return prepared;
}

CConsole::~CConsole()
{
    session_.RemoveListener(this);
}

int CConsole::Create(IWindowHost& host, const StartOptions& options)
{
    host_ = &host;
    platform_.host = &host;
    const Size client = host.ClientSize();

    Prepared prepared = prepared_.get();
    AddFonts(prepared.fontsAdded);
    ReadPortSetting();
    if (!options.portDevice.empty())
        platform_.serial->SetPathForThisRun(serialPort_, options.portDevice);
    runDevice_ = options.portDevice;

    LoadSkinImages(prepared.pictures);
    CreatePanels();
    transfers_.CreateDialog();

    // The panels are composed once, for the first frame below, not each as
    // it opens. The first loudspeaker is in the edit panel now: from here on
    // repaint requests are painted.
    systemPanel_.Open();
    editPanel_.Open();
    startHold_.reset();

    logoTimer_ = platform_.timers->StartWindowTimer(kLogoMs, [this] { OnLogoTimer(); });

    created_ = true;
    Layout(client.cx, client.cy);
    Paint(nullptr);
    // Told from the event loop, once the window is on the screen.
    platform_.timers->PostToWindow([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock() && !destroyed_)
            ReportSetAsideSettings();
    });

    // Without a usable port the editor still runs; a scan then cannot start.
    Connect();
    // A project named on the command line is loaded as LOAD would load it.
    if (!options.projectFile.empty() && LoadProjectFrom(options.projectFile) && systemPanel_.GetCurrent() >= 0)
        LoadLoudspeaker(systemPanel_.GetCurrent());
    UpdateTitle();
    return 0;
}

void CConsole::AddFonts(int added)
{
    if (added == 0)
        platform_.dialogs->MessageBox("Font non presente!!", "Error", MessageButtons::Ok, MessageIcon::Information);
}

void CConsole::LoadSkinImages(std::array<Bitmap, kSkinCount>& pictures)
{
    for (std::size_t i = 0; i < kSkinCount; ++i)
        images_.at(i).Adopt(std::move(pictures.at(i)), kSkinLoadOrder[i]->frameWidth, kSkinLoadOrder[i]->frameHeight);
}

CSkinImage& CConsole::Image(const skin::Picture& picture)
{
    for (std::size_t i = 0; i < kSkinCount; ++i) {
        if (kSkinLoadOrder[i] == &picture)
            return images_.at(i);
    }
    return notLoaded_;
}

EditPanelImages CConsole::EditImages()
{
    EditPanelImages images;
    images.knob = &Image(skin::kKnob);
    images.redLamp = &Image(skin::kRedLamp);
    images.yellowLamp = &Image(skin::kYellowLamp);
    images.greenLamp = &Image(skin::kGreenLamp);
    images.pushButton = &Image(skin::kPushButton);
    images.spinButton = &Image(skin::kSpinButton);
    images.toggleButton = &Image(skin::kToggleButton);
    images.bypassButton = &Image(skin::kBypassButton);
    images.logo = &Image(skin::kLogo);
    images.eqType = &Image(skin::kEqTypes);
    images.verticalThumb = &Image(skin::kVerticalThumb);
    images.horizontalThumb = &Image(skin::kHorizontalThumb);
    return images;
}

void CConsole::CreatePanels()
{
    systemPanel_.Create(this, &Image(skin::kSystemBackground), skin::kSystemPanelRect, 40);
    editPanel_.SetImages(EditImages());
    editPanel_.Create(this, &Image(skin::kEditBackground), skin::kPageRect, 50);
    deviceListPanel_.Create(this, &Image(skin::kDeviceListBackground), skin::kPageRect, 49);
    infoPanel_.Create(this, &Image(skin::kInfoBackground), skin::kInfoPageRect, 49);
    AddFirstLoudspeaker();
    ShowInfoPage();
    ResetCompareSets();
    TakeBaseline();
}

// Until a scan finds the line, the system holds loudspeaker 0 as if it had
// answered with the default settings and an all-zero information block.
void CConsole::AddFirstLoudspeaker()
{
    CLoudspeaker& first = systemPanel_.GetLoudspeaker(0);
    first.ResetSettings();
    first.Info() = LoudspeakerInfo{};
    AddFoundLoudspeaker();
    session_.Select(0);
}

void CConsole::OnLogoTimer()
{
    platform_.timers->StopWindowTimer(logoTimer_);
    logoTimer_ = 0;
    editPanel_.RemoveLogo();
    // A scan started before the logo went keeps the lines until it ends.
    if (!session_.IsScanning())
        statusText_ = 1;
}

// ---------------------------------------------------------------- destroy

void CConsole::OnDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (platform_.lineMonitor)
        platform_.lineMonitor->Hide();
    // A loader takes every byte as part of its image: it hears no frame.
    const bool loader = transfers_.Running() == CTransferRunner::Kind::Firmware;
    transfers_.Abort();
    if (!fonts::RemoveProgramFonts())
        platform_.dialogs->MessageBox("Font non presente!!", "Error", MessageButtons::Ok, MessageIcon::Information);
    if (logoTimer_ != 0) {
        platform_.timers->StopWindowTimer(logoTimer_);
        logoTimer_ = 0;
    }
    steps_.Stop();
    stored_.Cancel();
    session_.Shutdown(loader);
    WritePortSetting();
}

// ---------------------------------------------------------------- settings

void CConsole::ReadPortSetting()
{
    serialPort_ = portsetting::Read(*platform_.settings);
}

void CConsole::ReportSetAsideSettings()
{
    const std::string unusable = platform_.settings->UnusableReason();
    if (!unusable.empty())
        platform_.dialogs->MessageBox(unusable, "Settings", MessageButtons::Ok, MessageIcon::Exclamation);
    const std::string aside = platform_.settings->SetAsideFile();
    if (aside.empty())
        return;
    const bool tooLarge = platform_.settings->SetAsideWhy() == ISettingsStore::SetAsideCause::TooLarge;
    platform_.dialogs->MessageBox(
        std::string("The settings file ") + (tooLarge ? "was too large to be read" : "could not be read as settings") +
            ". It has been kept as\n" + aside + "\nand the editor starts with its default settings.",
        "Settings", MessageButtons::Ok, MessageIcon::Exclamation);
}

void CConsole::WritePortSetting()
{
    platform_.settings->SetInt(portsetting::kSection, portsetting::kKey, serialPort_);
    platform_.settings->Flush();
}

void CConsole::OnCommand(int command)
{
    switch (command) {
    case kCmdEditUndo:
        Undo();
        return;
    case kCmdEditRedo:
        Redo();
        return;
    case kCmdCompareAB:
        CompareAB();
        return;
    case kCmdCopyAToB:
    case kCmdCopyBToA:
        CopyCompareSet(command == kCmdCopyAToB);
        return;
    case kCmdSendDump:
        StartTransfer(CTransferRunner::Kind::Dump);
        return;
    case kCmdUpdateFirmware:
        StartTransfer(CTransferRunner::Kind::Firmware);
        return;
    case kCmdImportEqFilters:
        ImportEqFilters();
        return;
    case kCmdExportEqFilters:
        ExportEqFilters();
        return;
    case kCmdLineMonitor:
        if (platform_.lineMonitor) {
            platform_.lineMonitor->SetLineName(PortName());
            platform_.lineMonitor->Show(lineMonitor_);
        }
        return;
    default:
        break;
    }
    if (command == kCmdSendProject) {
        SendProjectToLoudspeakers();
        return;
    }
    if (OnMenuCommand(command))
        return;
    if (command == kCmdConfiguration && IsCommandEnabled(command))
        ShowConfiguration();
    if (command == kCmdRemoteAccess && IsCommandEnabled(command))
        ShowRemoteAccess();
}

bool CConsole::IsCommandEnabled(int command) const
{
    const bool editing = systemPanel_.GetCurrent() >= 0 && !session_.IsScanning();
    // A running transfer owns the line and the window until it ends.
    if (transfers_.IsRunning())
        return false;
    switch (command) {
    case kCmdEditUndo:
        return editing && (session_.History().CanUndo() || session_.History().IsRecording());
    case kCmdEditRedo:
        return editing && session_.History().CanRedo();
    case kCmdCompareAB:
    case kCmdCopyAToB:
    case kCmdCopyBToA:
    case kCmdImportEqFilters:
    case kCmdExportEqFilters:
        return editing;
    case kCmdSendDump:
        return CanStartTransfer(CTransferRunner::Kind::Dump);
    case kCmdUpdateFirmware:
        return CanStartTransfer(CTransferRunner::Kind::Firmware);
    case kCmdSendProject:
        return CanSendProject();
    case kCmdConfiguration:
        // As the keys are: a port changed mid-scan would leave the scan's
        // count and IDs for another line.
        return !session_.IsScanning() && !session_.IsSendingProject();
    case kCmdLineMonitor:
        return platform_.lineMonitor != nullptr;
    case kCmdRemoteAccess:
        return remote_ != nullptr;
    default:
        break;
    }
    if (const auto enabled = IsMenuCommandEnabled(command))
        return *enabled;
    return command == kCmdConfiguration;
}

std::string CConsole::CommandText(int command) const
{
    if (command >= kCmdRecentFirst && command <= kCmdRecentLast) {
        const std::vector<std::string> files = recent_.Files();
        const auto index = static_cast<std::size_t>(command - kCmdRecentFirst);
        return index < files.size() ? CRecentProjects::MenuText(index, files[index]) : std::string();
    }
    if (command == kCmdEditUndo)
        return session_.History().CanUndo() ? "Undo " + session_.History().UndoName() : "Undo";
    if (command == kCmdEditRedo)
        return session_.History().CanRedo() ? "Redo " + session_.History().RedoName() : "Redo";
    return {};
}

// ---------------------------------------------------------------- panel list

bool CConsole::OpenPanel(CPanel* panel)
{
    if (std::find(panels_.begin(), panels_.end(), panel) != panels_.end())
        return false;
    const auto at = std::find_if(panels_.begin(), panels_.end(),
                                 [panel](const CPanel* p) { return p->GetLayer() >= panel->GetLayer(); });
    panels_.insert(at, panel);
    return true;
}

bool CConsole::ClosePanel(CPanel* panel)
{
    const auto it = std::find(panels_.begin(), panels_.end(), panel);
    if (it == panels_.end())
        return false;
    panels_.erase(it);
    return true;
}

bool CConsole::ResortPanel(CPanel* panel)
{
    ClosePanel(panel);
    return OpenPanel(panel);
}

CPanel* CConsole::FindPanel(int x, int y) const
{
    for (CPanel* panel : panels_)
        if (panel->HitTest(x, y))
            return panel;
    return nullptr;
}

// ---------------------------------------------------------------- layout and painting

void CConsole::OnSize(SizeKind kind, int cx, int cy)
{
    if (kind == SizeKind::Minimised || !created_)
        return;
    Layout(cx, cy);
}

void CConsole::Layout(int cx, int cy)
{
    // Halved by an arithmetic shift: a client area smaller than the block
    // cuts it off equally on both sides.
    const int x0 = (cx - kBlockWidth) >> 1;
    const int y0 = (cy - kBlockHeight) >> 1;
    systemPanel_.MoveTo(x0, y0);
    editPanel_.MoveTo(x0 + kSystemPanelWidth, y0);
    deviceListPanel_.MoveTo(x0 + kSystemPanelWidth, y0);
    infoPanel_.MoveTo(x0 + kSystemPanelWidth, y0);
}

void CConsole::OnPaint(const Rect& area)
{
    if (!created_)
        return;
    Paint(&area);
}

void CConsole::Paint(const Rect* rect)
{
    if (!host_)
        return;
    const Size client = host_->ClientSize();
    if (client.cx <= 0 || client.cy <= 0)
        return;
    // Straight into the picture the window shows, when the host has one of
    // the client area's size: presenting then copies nothing.
    Bitmap* shown = host_->ScreenBuffer();
    const bool direct = shown != nullptr && shown->Width() == client.cx && shown->Height() == client.cy;
    if (!direct && (backBuffer_.Width() != client.cx || backBuffer_.Height() != client.cy))
        backBuffer_ = Bitmap(client.cx, client.cy);
    Bitmap& target = direct ? *shown : backBuffer_;

    Rect area{0, 0, client.cx, client.cy};
    if (rect)
        area = area.Intersect(*rect);
    if (area.IsEmpty())
        return;

    DrawContext dc(target);
    // A panel paints every pixel of its rectangle, so the black goes only
    // where no panel will draw: filling under them costs a full frame.
    std::array<Rect, 8> covered;
    std::size_t coveredCount = 0;
    for (const CPanel* panel : panels_) {
        if (coveredCount < covered.size())
            covered[coveredCount++] = panel->GetRect();
    }
    FillUncovered(dc, area, std::span<const Rect>(covered.data(), coveredCount));
    for (CPanel* panel : panels_) {
        const Rect part = panel->GetRect().Intersect(area);
        if (!part.IsEmpty())
            panel->DrawInPlace(dc, part);
    }
    host_->Present(target, area);
}

void CConsole::RepaintRect(const Rect& rect)
{
    if (!Redraw())
        return;
    if (!repaintList_.empty() && repaintList_.front().Meets(rect))
        repaintList_.front() = repaintList_.front().Union(rect);
    else
        repaintList_.push_front(rect);
    while (!repaintList_.empty()) {
        const Rect next = repaintList_.front();
        repaintList_.pop_front();
        Paint(&next);
    }
}

// ---------------------------------------------------------------- input routing

void CConsole::SetFocusControl(CWidget* control)
{
    if (focus_)
        focus_->KillFocus();
    focus_ = control;
}

void CConsole::RouteButtonDown(bool left, unsigned flags, int x, int y)
{
    if (inputBlock_ & kBlockMouse)
        return;
    CPanel* panel = FindPanel(x, y);
    if (!panel)
        return;
    host_->SetCapture();
    if (left)
        panel->OnLButtonDown(flags, x - panel->GetLeft(), y - panel->GetTop());
    else
        panel->OnRButtonDown(flags, x - panel->GetLeft(), y - panel->GetTop());
}

void CConsole::RouteButtonUp(bool left, unsigned flags, int x, int y)
{
    if (inputBlock_ & kBlockMouse)
        return;
    const auto held = std::find_if(panels_.begin(), panels_.end(), [](const CPanel* p) { return p->IsHeld(); });
    if (held == panels_.end())
        return;
    CPanel* panel = *held;
    host_->ReleaseCapture();
    if (left)
        panel->OnLButtonUp(flags, x - panel->GetLeft(), y - panel->GetTop());
    else
        panel->OnRButtonUp(flags, x - panel->GetLeft(), y - panel->GetTop());
}

void CConsole::OnLButtonDown(unsigned flags, int x, int y)
{
    // A press begins a gesture of its own: a run of notches ends before it.
    steps_.EndRun();
    RouteButtonDown(true, flags, x, y);
}

void CConsole::OnRButtonDown(unsigned flags, int x, int y)
{
    steps_.EndRun();
    RouteButtonDown(false, flags, x, y);
}

void CConsole::OnLButtonUp(unsigned flags, int x, int y)
{
    RouteButtonUp(true, flags, x, y);
    // A gesture ends with the release: what it changed is one step.
    EndEditStep();
}

void CConsole::OnRButtonUp(unsigned flags, int x, int y)
{
    RouteButtonUp(false, flags, x, y);
}

void CConsole::OnMouseMove(unsigned flags, int x, int y)
{
    steps_.PointerAt(x, y);
    if (inputBlock_ & kBlockMouse)
        return;
    for (CPanel* panel : panels_) {
        if (panel->HitTest(x, y) || panel->IsHeld()) {
            panel->OnMouseMove(flags, x - panel->GetLeft(), y - panel->GetTop());
            return;
        }
    }
}

void CConsole::OnMouseWheel(unsigned, int x, int y, int up, int right)
{
    // Ignored where a click would be: during a scan or a transfer.
    if ((inputBlock_ & kBlockMouse) || transfers_.IsRunning())
        return;
    steps_.Wheel(x, y, up, right);
}

void CConsole::OnMouseLeave()
{
    steps_.PointerLeft();
}

void CConsole::OnKeyDown(unsigned key, unsigned repeat, unsigned keyFlags)
{
    if (inputBlock_ & kBlockKeys)
        return;
    // Shift taken to slow a drag down, or Ctrl on its way to Ctrl+Z, ends
    // no gesture.
    if (CStepGesture::IsModifier(key)) {
        if (focus_)
            focus_->OnKeyDown(key, repeat, keyFlags);
        return;
    }
    steps_.EndRun();
    // The arrows and page keys move the control under the pointer, unless
    // an entry being typed into keeps them.
    const bool entryKeeps = focus_ != nullptr && focus_->KeepsKeys();
    if (entryKeeps || transfers_.IsRunning() || !steps_.Key(key)) {
        if (focus_)
            focus_->OnKeyDown(key, repeat, keyFlags);
    }
    EndEditStep();
}

void CConsole::OnChar(unsigned ch, unsigned repeat, unsigned keyFlags)
{
    // Characters still arrive while keys are blocked.
    if (focus_)
        focus_->OnChar(ch, repeat, keyFlags);
}
