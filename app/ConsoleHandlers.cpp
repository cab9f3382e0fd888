#include "app/Console.h"
#include "model/ParameterDescriptions.h"
#include "model/Parameters.h"
#include "model/Payloads.h"
#include "model/ValueTables.h"
#include "panels/ParameterControls.h"

#include <algorithm>

// The control-event handlers: what each control's notice does to the
// records, the other controls and the line. Controls never act themselves.

namespace {

using E = CEditPanel;

constexpr const char* kSaveQuestion = "Save changes to the current Project?";
constexpr const char* kEditorCaption = "Loudspeakers System Editor";

// Preset codes of the USER, MONITOR and SIDE buttons.
constexpr std::uint8_t kPresetUser = 1;
constexpr std::uint8_t kPresetMonitor = 2;
constexpr std::uint8_t kPresetSide = 3;

constexpr bool InRange(int id, int first, int count)
{
    return id >= first && id < first + count;
}

constexpr std::size_t Band(int id, int first)
{
    return static_cast<std::size_t>(id - first);
}

} // namespace

// Writes the parameter of control `id` through the session, which puts it
// into the records and on the line; false when the control's notice
// `clicked` (or edited) sends no described parameter.
bool CConsole::ApplyParameter(bool clicked, int id)
{
    const auto shown = ParameterOfControl(id);
    if (!shown || shown->notice != (clicked ? ParameterNotice::Clicked : ParameterNotice::Edited))
        return false;
    const ParameterDescription& p = *shown->description;
    const LoudspeakerSettings none{};
    const LoudspeakerData* current = system_.CurrentRecord();
    session_.Edit(p.id, shown->band, p.toRecord(IntValue(id), current != nullptr ? current->settings : none));
    return true;
}

// ---------------------------------------------------------------- control values

float CConsole::Value(int id) const
{
    const CControl* control = editPanel_.Control(id);
    return control != nullptr ? control->GetValue() : 0.0f;
}

int CConsole::IntValue(int id) const
{
    return static_cast<int>(Value(id));
}

std::uint8_t CConsole::Byte(int id) const
{
    return static_cast<std::uint8_t>(std::clamp(IntValue(id), 0, 0xFF));
}

// ---------------------------------------------------------------- the page

void CConsole::LoadLoudspeaker(int i)
{
    CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(i);
    // Another loudspeaker, or new values for this one: edits go out afresh.
    line_.ForgetSentSettings();
    shown_ = i;
    // The controls' many value changes would each repaint: hold them back.
    {
        const CRedrawHold hold = HoldRedraw();
        editPanel_.LoadLoudspeaker(loudspeaker.Data());
    }
    deviceListPanel_.SetRowMode(i, loudspeaker.Data().mode);
    deviceListPanel_.SetGroup(i, loudspeaker.Info().group);
    loudspeaker.SetMode(loudspeaker.Data().mode);
    editPanel_.ShowCompareSet(session_.CompareSets().HearingB(i));
    ShowMeasurements();
    editPanel_.RepaintAll();
    ShowInfoPage();
}

// ---------------------------------------------------------------- value changed

// Which page's handlers a control ID belongs to. The ranges do not meet,
// so a notice can only reach the page its control is on.
struct CConsole::NoticeRoute {
    int first;
    int last;
    void (CConsole::*valueChanged)(int);
    void (CConsole::*clicked)(int);
    void (CConsole::*edited)(int);
};

const CConsole::NoticeRoute* CConsole::RouteOf(int id)
{
    static constexpr NoticeRoute kRoutes[] = {
        {0, E::kIdCount - 1, &CConsole::OnEditValueChanged, &CConsole::OnEditClicked, &CConsole::OnEditEdited},
        {kIdLoad, kIdStatusLine2, &CConsole::OnSystemValueChanged, &CConsole::OnSystemClicked, &CConsole::OnIgnored},
        {CDeviceListPanel::kIdFirstRow, CDeviceListPanel::kIdLast, &CConsole::OnIgnored, &CConsole::OnDeviceListClicked,
         &CConsole::OnIgnored},
        {CInfoPanel::kIdFirst, CInfoPanel::kIdLast, &CConsole::OnIgnored, &CConsole::OnIgnored, &CConsole::OnIgnored},
    };
    for (const NoticeRoute& route : kRoutes) {
        if (id >= route.first && id <= route.last)
            return &route;
    }
    return nullptr;
}

void CConsole::OnIgnored(int)
{
}

void CConsole::OnChildValueChanged(int id)
{
    // A name ends with Enter, the one way its value changes (the program
    // sets the text without a notice): the step is made at once.
    const bool nameEdit = id == E::kIdName;
    if (nameEdit)
        BeginEditStep(id);
    if (const NoticeRoute* route = RouteOf(id))
        (this->*route->valueChanged)(id);
    // An icon changes value when it is marked: the one made current names
    // itself, one marked linked or no longer current names the current one.
    const int current = systemPanel_.GetCurrent();
    const bool icon = id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker;
    const bool another =
        icon && current >= 0 && systemPanel_.GetLoudspeaker(id - kIdFirstLoudspeaker).GetValue() != kIconCurrent;
    ShowStatus(another ? kIdFirstLoudspeaker + current : id);
    if (nameEdit)
        EndEditStep();
}

void CConsole::OnEditValueChanged(int id)
{
    // The graphs, lamps and displays that follow the control are the page's.
    editPanel_.FollowControl(id, system_.CurrentRecord());
    switch (id) {
    case E::kIdGroup:
        OnGroupChanged();
        break;
    case E::kIdName:
        // A name a preset brought may hold characters the loudspeaker cannot
        // show: it is not sent, and the entry keeps it to be mended.
        if (!session_.SetName(editPanel_.NameEntry().GetText()))
            SetStatusLines("Name not sent", "space to ~, 16 at most");
        break;
    default:
        break;
    }
}

void CConsole::OnGroupChanged()
{
    const int group = IntValue(E::kIdGroup);
    if (CControl* display = editPanel_.Control(E::kIdGroupDisplay))
        display->UpdateValue(static_cast<float>(group));
    // The record takes a group the page shows anew (the spin's press, a
    // double step), and the loudspeaker hears it at once.
    const LoudspeakerData* current = system_.CurrentRecord();
    if (current != nullptr && current->info.group != group)
        session_.SetGroup(group);
}

void CConsole::OnSystemValueChanged(int id)
{
    switch (id) {
    case kIdLoad:
        OnLoadChanged();
        break;
    case kIdSave:
        OnSaveChanged();
        break;
    case kIdPageSelector:
        OnPageSelected(systemPanel_.Page());
        break;
    case kIdStore:
        if (systemPanel_.StoreButton().GetValue() != 0.0f)
            StorePreset();
        break;
    default:
        break;
    }
}

void CConsole::OnLoadChanged()
{
    CToggleButton& load = systemPanel_.LoadButton();
    if (load.GetValue() == 0.0f)
        return;
    const MessageResult answer =
        platform_.dialogs->MessageBox(kSaveQuestion, kEditorCaption, MessageButtons::YesNo, MessageIcon::Exclamation);
    // The SAVE button's own handler saves, and puts the button back.
    if (answer == MessageResult::Yes)
        systemPanel_.SaveButton().SetValue(1.0f);
    if (LoadProject()) {
        if (system_.GetCurrent() >= 0)
            LoadLoudspeaker(system_.GetCurrent());
        systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
        load.UpdateValue(0.0f);
        // Once LOAD's own status text is up.
        PostOfferToSendProject();
        return;
    }
    load.UpdateValue(0.0f);
}

void CConsole::OnSaveChanged()
{
    CToggleButton& save = systemPanel_.SaveButton();
    if (save.GetValue() == 0.0f)
        return;
    SaveProject();
    save.UpdateValue(0.0f);
}

void CConsole::OnPageSelected(int page)
{
    CPanel* const pages[] = {&deviceListPanel_, &editPanel_, &infoPanel_};
    if (page < kPageStatus || page > kPageInfo)
        return;
    CPanel* shown = pages[page - kPageStatus];
    const auto isOpen = [this](const CPanel* panel) {
        return std::find(panels_.begin(), panels_.end(), panel) != panels_.end();
    };
    // The area the three pages share, and whatever a page that comes or
    // goes covers besides: painted once, with the page now shown, not once
    // more for each page opened or closed.
    Rect changed = deviceListPanel_.GetRect();
    {
        const CRedrawHold hold = HoldRedraw();
        for (CPanel* panel : pages) {
            if ((panel == shown) != isOpen(panel))
                changed = changed.Union(panel->GetRect());
        }
        shown->Open();
        for (CPanel* other : pages) {
            if (other != shown)
                other->Close();
        }
    }
    RepaintRect(changed);
}

// ---------------------------------------------------------------- clicked

void CConsole::OnChildClicked(int id)
{
    if (IsUndoableEdit(id) || id == kIdReset || id == kIdPaste || id == kIdImport)
        BeginEditStep(id);
    if (const NoticeRoute* route = RouteOf(id))
        (this->*route->clicked)(id);
}

void CConsole::OnEditClicked(int id)
{
    if (InRange(id, E::kIdUser, 3)) {
        OnPresetClicked(id);
        return;
    }
    if (ApplyParameter(true, id))
        return;
    const int current = system_.GetCurrent();
    switch (id) {
    case E::kIdMute:
        if (current >= 0)
            PressModeKey(ModeKey::Mute, current);
        break;
    case E::kIdSolo:
        if (current >= 0)
            PressModeKey(ModeKey::Solo, current);
        break;
    case E::kIdFiltersClear:
        session_.FiltersClear();
        break;
    case E::kIdReleaseTime:
        OnReleaseTimeClicked();
        break;
    default:
        break;
    }
}

void CConsole::OnPresetClicked(int id)
{
    struct Preset {
        int id;
        std::uint8_t code;
    };
    constexpr Preset presets[] = {
        {E::kIdUser, kPresetUser}, {E::kIdMonitor, kPresetMonitor}, {E::kIdSide, kPresetSide}};
    std::uint8_t v = 0;
    for (const Preset& p : presets) {
        if (p.id == id)
            v = Value(id) != 0.0f ? p.code : 0;
    }
    // The record takes it, and the keys show it: at most one is lit.
    session_.SetPreset(v);
}

void CConsole::OnReleaseTimeClicked()
{
    session_.Edit(ParameterId::ReleaseTime, 0, CEditPanel::NextReleaseTime(Byte(E::kIdReleaseTime)));
}

void CConsole::OnSystemClicked(int id)
{
    const int current = system_.GetCurrent();
    switch (id) {
    case kIdScan:
        // Only the click that lit the key starts a scan.
        if (systemPanel_.ScanButton().GetValue() == 1.0f)
            StartScan();
        break;
    case kIdImport:
        OnImportClicked();
        break;
    case kIdExport:
        ExportPreset();
        break;
    case kIdLink:
        session_.SetLink(systemPanel_.LinkButton().GetValue() != 0.0f);
        systemPanel_.MarkLinkSwitched(system_.GetFound());
        break;
    case kIdReset:
        session_.ResetSettings();
        if (current >= 0)
            LoadLoudspeaker(current);
        MarkProjectChanged();
        break;
    case kIdPaste:
        session_.PasteSettings();
        if (current >= 0)
            LoadLoudspeaker(current);
        if (system_.HasClipboard())
            MarkProjectChanged();
        break;
    case kIdCopy:
        session_.CopySettings();
        break;
    default:
        break;
    }
}

void CConsole::OnDeviceListClicked(int id)
{
    const bool mute = InRange(id, CDeviceListPanel::kIdFirstMute, CDeviceListPanel::kRows);
    const bool solo = InRange(id, CDeviceListPanel::kIdFirstSolo, CDeviceListPanel::kRows);
    if (!mute && !solo)
        return;
    const int row = id - (mute ? CDeviceListPanel::kIdFirstMute : CDeviceListPanel::kIdFirstSolo);
    PressModeKey(mute ? ModeKey::Mute : ModeKey::Solo, row);
    // The keys show the loudspeaker's mode, never a click of their own.
    if (row < system_.GetCount())
        ShowMode(row);
}

void CConsole::OnImportClicked()
{
    if (!ImportPreset())
        return;
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    MarkProjectChanged();
    editPanel_.ShowCompareSet(false);
}

// ---------------------------------------------------------------- edited

void CConsole::OnChildEdited(int id)
{
    if (IsUndoableEdit(id)) {
        BeginEditStep(id);
        MarkProjectChanged();
    }
    if (const NoticeRoute* route = RouteOf(id))
        (this->*route->edited)(id);
    ShowStatus(id);
}

void CConsole::OnEditEdited(int id)
{
    if (ApplyParameter(false, id))
        return;
    switch (id) {
    case E::kIdGroup:
        // The value changed first and went out then; a press at the end of
        // the range changes nothing.
        break;
    case E::kIdDelay:
        OnDelayEdited();
        break;
    default:
        break;
    }
}

void CConsole::OnDelayEdited()
{
    if (system_.CurrentRecord() == nullptr)
        return;
    session_.SetDelaySamples(DelayStoredFromShown(IntValue(E::kIdDelay), IntValue(E::kIdDelayUnit)));
}

// ---------------------------------------------------------------- mouse

void CConsole::OnChildMouseDown(int id, unsigned flags, int, int)
{
    if (id == CEditPanel::kIdEqGraph && (flags & kMouseRight) != 0)
        PostGraphMenu();
    if (id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker)
        OnLoudspeakerPressed(id - kIdFirstLoudspeaker);
}

void CConsole::OnLoudspeakerPressed(int i)
{
    if (i == system_.GetCurrent())
        LoadLoudspeaker(i);
    else
        session_.Select(i);
    deviceListPanel_.SelectRow(i);
    TakeBaseline();
}

void CConsole::OnChildMouseUp(int, unsigned, int, int)
{
}

void CConsole::OnChildMouseMove(int id, unsigned, int, int)
{
    ShowStatus(id);
}
