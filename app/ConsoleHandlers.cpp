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

// Sends the parameter of control `id` by its description and writes it
// into the linked records; false when the control's notice `clicked` (or
// edited) sends no described parameter.
bool CConsole::ApplyParameter(bool clicked, int id)
{
    const auto shown = ParameterOfControl(id);
    if (!shown || shown->notice != (clicked ? ParameterNotice::Clicked : ParameterNotice::Edited))
        return false;
    const ParameterDescription& p = *shown->description;
    const int band = shown->band;
    const int number = p.Number(band);
    const LoudspeakerSettings none{};
    const LoudspeakerData* current = system_.CurrentRecord();
    const int v = std::clamp(p.toRecord(IntValue(id), current != nullptr ? current->settings : none), 0, 0xFF);
    switch (p.sent) {
    case Sent::GainHeard:
        sender_.SettingsValue(number, BandGainSent(band));
        break;
    case Sent::WhenHeard:
        // A band that is not heard keeps 0 dB on the device until it is.
        if (BandIsHeard(Byte(E::kIdFirstBandOn + band), Byte(E::kIdEqBypass)))
            sender_.SettingsValue(number, v);
        break;
    case Sent::Value:
        if (p.carrier == Carrier::Settings)
            sender_.SettingsValue(number, v);
        else if (p.carrier == Carrier::Info)
            sender_.InfoValue(number, v);
        else if (p.carrier == Carrier::Crossover)
            sender_.Crossover(number, v, CrossoverCoefficients());
        break;
    }
    if (p.followsLink) {
        const auto k = static_cast<std::size_t>(band);
        system_.LinkedWrite([&p, k, v](LoudspeakerData& d) { p.write(d, k, v); });
    }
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

std::uint8_t CConsole::BandGainSent(int band) const
{
    const bool heard = BandIsHeard(Byte(E::kIdFirstBandOn + band), Byte(E::kIdEqBypass));
    return heard ? Byte(E::kIdFirstBandGain + band) : static_cast<std::uint8_t>(kNeutralGain);
}

// ---------------------------------------------------------------- records and messages

std::array<float, line::kCrossoverCoefficients> CConsole::CrossoverCoefficients() const
{
    const LoudspeakerData* current = system_.CurrentRecord();
    const CCrossover& crossover = editPanel_.Crossover();
    const bool lowPass = current != nullptr && HasLowPassCrossover(current->model);
    return CCrossover::Coefficients(lowPass ? crossover.LowPassSections() : crossover.HighPassSections());
}

// ---------------------------------------------------------------- transfers

void CConsole::LoadLoudspeaker(int i)
{
    CLoudspeaker& loudspeaker = systemPanel_.GetLoudspeaker(i);
    // Another loudspeaker, or new values for this one: edits go out afresh.
    line_.ForgetSentSettings();
    // The controls' many value changes would each repaint: hold them back.
    {
        const CRedrawHold hold = HoldRedraw();
        editPanel_.LoadLoudspeaker(loudspeaker.Data());
    }
    deviceListPanel_.SetRowMode(i, loudspeaker.Data().mode);
    deviceListPanel_.SetGroup(i, loudspeaker.Info().group);
    loudspeaker.SetMode(loudspeaker.Data().mode);
    editPanel_.ShowCompareSet(compare_.HearingB(i));
    editPanel_.RepaintAll();
    ShowInfoPage();
}

void CConsole::StoreLoudspeaker(int i)
{
    editPanel_.StoreLoudspeaker(system_.Record(i));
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
    // A name ends with Enter: the step is made at once.
    const bool nameEdit = id == E::kIdName && Redraw();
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
        deviceListPanel_.SetName(system_.GetCurrent(), editPanel_.NameEntry().GetText());
        sender_.Name(editPanel_.NameEntry().GetText());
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
    deviceListPanel_.SetGroup(system_.GetCurrent(), group);
    if (LoudspeakerData* current = system_.CurrentRecord())
        current->info.group = static_cast<std::uint8_t>(group);
    system_.SetCurrentGroup(group);
    systemPanel_.MarkGroup(system_.GetFound());
    ShowInfoPage();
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
    if (system_.GetCurrent() >= 0)
        StoreLoudspeaker(system_.GetCurrent());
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
        sender_.FiltersClear();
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
        if (p.id == id) {
            v = Value(id) != 0.0f ? p.code : 0;
            continue;
        }
        // At most one preset is lit.
        if (CControl* other = editPanel_.Control(p.id))
            other->UpdateValue(0.0f);
    }
    sender_.Preset(v);
    system_.LinkedWrite([v](LoudspeakerData& d) { d.info.preset = v; });
}

void CConsole::OnReleaseTimeClicked()
{
    editPanel_.ReleaseTimeLabel().UpdateValue(CEditPanel::NextReleaseTime(Byte(E::kIdReleaseTime)));
    const std::uint8_t v = Byte(E::kIdReleaseTime);
    sender_.SettingsValue(kParamReleaseTime, v);
    system_.LinkedWrite([v](LoudspeakerData& d) { d.settings.releaseTime = v; });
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
        if (current >= 0)
            StoreLoudspeaker(current);
        ExportPreset();
        break;
    case kIdLink:
        systemPanel_.MarkLinkSwitched(system_.GetFound());
        // The same value now reaches other loudspeakers.
        line_.ForgetSentSettings();
        break;
    case kIdReset:
        systemPanel_.ResetSettings();
        if (current >= 0)
            LoadLoudspeaker(current);
        sender_.SettingsBlock();
        MarkProjectChanged();
        break;
    case kIdPaste:
        systemPanel_.PasteSettings();
        if (current >= 0)
            LoadLoudspeaker(current);
        sender_.SettingsBlock();
        if (system_.HasClipboard())
            MarkProjectChanged();
        break;
    case kIdCopy:
        if (current >= 0)
            StoreLoudspeaker(current);
        systemPanel_.CopySettings();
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
    // No status request may slip in between the three sends.
    StopStatusPolling();
    LoadLoudspeaker(system_.GetCurrent());
    systemPanel_.InvalidateChildRect({0, 0, systemPanel_.GetWidth(), systemPanel_.GetHeight()});
    sender_.SettingsBlock();
    sender_.InfoBlock();
    sender_.InfoBlock();
    StartStatusPolling();
    MarkProjectChanged();
    // The imported settings are A and B alike.
    compare_.Reset(system_.GetCurrent(), *system_.CurrentRecord());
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
        sender_.Group(IntValue(id));
        systemPanel_.MarkGroup(system_.GetFound());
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
    LoudspeakerData* current = system_.CurrentRecord();
    if (current == nullptr)
        return;
    const std::uint16_t samples = DelayStoredFromShown(IntValue(E::kIdDelay), IntValue(E::kIdDelayUnit));
    // The delay is the one value kept in the record while LINK is off, so
    // that a change of unit can show it again. The current record takes it
    // with LINK on too: a loudspeaker loaded from a project may lie beyond
    // the found ones the linked write reaches, and it must not send or show
    // its old delay.
    current->settings.delay = samples;
    if (system_.IsLinkOn())
        system_.LinkedWrite([samples](LoudspeakerData& d) { d.settings.delay = samples; });
    sender_.SettingsValue(kParamDelay, current->settings.delay);
}

// ---------------------------------------------------------------- mouse

void CConsole::OnChildMouseDown(int id, unsigned, int, int)
{
    if (id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker)
        OnLoudspeakerPressed(id - kIdFirstLoudspeaker);
}

void CConsole::OnLoudspeakerPressed(int i)
{
    if (system_.GetCurrent() >= 0)
        StoreLoudspeaker(system_.GetCurrent());
    systemPanel_.Select(i);
    LoadLoudspeaker(i);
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
