/*
 * Shows the loudspeaker system as a panel of icons and buttons, and passes actions on to it.
 * Membership, current slot and LINK live in the borrowed system; the panel changes them there
 * first and then brings the icons into line. The icons are bound to the system's records from
 * construction on, so they read the same data without copying. Icons become children of the panel
 * only as their slots become members, while the buttons and status lines are attached once.
 */
#include "panels/SystemPanel.h"

#include <algorithm>
#include <array>

namespace {

namespace place = skin::systempanel;

// The icons by cabinet.
constexpr std::array<const skin::Picture*, 7> kIcons{{
    &skin::kIcon12Top,       // model 1
    &skin::kIcon15Top,       // model 2
    &skin::kIconCompactTop,  // models 0 and 3
    &skin::kIcon12Sub,       // model 4
    &skin::kIcon15Sub,       // model 5
    &skin::kIcon18Sub,       // model 6
    &skin::kIconDouble18Sub, // model 7
}};
// Index into kIcons by model code.
constexpr std::array<std::size_t, 8> kIconOfModel{2, 0, 1, 2, 3, 4, 5, 6};

constexpr int kIconLayer = 50;

} // namespace

// Binds each icon to its slot's record. The icons keep pointers into the system, which therefore
// has to outlive the panel.
CSystemPanel::CSystemPanel(CLoudspeakerSystem& system) : system_(system)
{
    for (int i = 0; i < kMaxLoudspeakers; ++i)
        GetLoudspeaker(i).Bind(system_.Record(i));
}

void CSystemPanel::SetAnswering(int i, bool answering)
{
    if (!IsSlot(i))
        return;
    system_.SetAnswering(i, answering);
    ShowAnswering(i, answering);
}

// For a state the system already holds: only the icon changes. The slot check is needed because
// GetLoudspeaker would clamp a bad index and switch slot 0 or the last one.
void CSystemPanel::ShowAnswering(int i, bool answering)
{
    if (!IsSlot(i))
        return;
    if (answering)
        GetLoudspeaker(i).Enable();
    else
        GetLoudspeaker(i).Disable();
}

void CSystemPanel::OnChildValueChanged(int id)
{
    // The system has to know the new state before the base class handles the notice, so that code
    // reacting to it finds IsLinkOn up to date.
    if (id == kIdLink)
        system_.SetLink(link_.GetValue() != 0.0f);
    CPanel::OnChildValueChanged(id);
}

void CSystemPanel::OnChildClicked(int id)
{
    // A click is treated like a value change; storing the same state twice does no harm to the
    // order above.
    if (id == kIdLink)
        system_.SetLink(link_.GetValue() != 0.0f);
    CPanel::OnChildClicked(id);
}

void CSystemPanel::LoadPictures()
{
    pictures_.save.Load(skin::kSaveKey);
    pictures_.load.Load(skin::kLoadKey);
    pictures_.scan.Load(skin::kScanKey);
    for (std::size_t i = 0; i < kIcons.size(); ++i)
        pictures_.icons[i].Load(*kIcons[i]);
    pictures_.badge.Load(skin::kBadge);
    pictures_.reset.Load(skin::kResetKey);
    pictures_.paste.Load(skin::kPasteKey);
    pictures_.copy.Load(skin::kCopyKey);
    pictures_.import.Load(skin::kImportKey);
    pictures_.exportButton.Load(skin::kExportKey);
    pictures_.store.Load(skin::kStoreKey);
    pictures_.link.Load(skin::kLinkKey);
    pictures_.pageSelector.Load(skin::kPageSelector);
    // Two steps lead from model to picture: model 4 gives kIconOfModel[4] = 3, the 12-inch sub.
    // Models 0 and 3 share one image. The pointers lead into pictures_ and last as long as the
    // panel.
    for (std::size_t m = 0; m < modelPicture_.size(); ++m)
        modelPicture_[m] = &pictures_.icons[kIconOfModel[m]];
}

void CSystemPanel::CreateControls()
{
    // Must come first: the controls are handed these images, and modelPicture_ holds null pointers
    // until it is filled.
    LoadPictures();
    const auto& column = place::kKeyColumnX;
    save_.Create(this, &pictures_.save, place::kSave.x, place::kSave.y, 49, kIdSave);
    load_.Create(this, &pictures_.load, place::kLoad.x, place::kLoad.y, 50, kIdLoad);
    scan_.Create(this, &pictures_.scan, place::kScan.x, place::kScan.y, 50, kIdScan);
    reset_.Create(this, &pictures_.reset, column[2], place::kSettingsRowY, 51, kIdReset);
    paste_.Create(this, &pictures_.paste, column[1], place::kSettingsRowY, 52, kIdPaste);
    copy_.Create(this, &pictures_.copy, column[0], place::kSettingsRowY, 53, kIdCopy);
    import_.Create(this, &pictures_.import, column[0], place::kPresetRowY, 53, kIdImport);
    export_.Create(this, &pictures_.exportButton, column[1], place::kPresetRowY, 52, kIdExport);
    store_.Create(this, &pictures_.store, column[2], place::kPresetRowY, 51, kIdStore);
    link_.Create(this, &pictures_.link, column[3], place::kPresetRowY, 50, kIdLink);
    pageSelector_.Create(this, &pictures_.pageSelector, place::kPageSelector.x, place::kPageSelector.y, 50,
                         skin::kPageSelector.Frames(), kIdPageSelector);
    CreateLoudspeakers();
    CreateStatusLines();
}

void CSystemPanel::CreateLoudspeakers()
{
    // Slots fill the grid row by row: the remainder gives the column, the quotient the row. All
    // sixteen icons are created here with the picture of model 0, whose frame size also sets the
    // spacing; IDs run from 100 to 115.
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        const skin::Picture& icon = skin::kIconCompactTop;
        const int x = place::kIconGrid.x + icon.frameWidth * (i % place::kIconColumns);
        const int y = place::kIconGrid.y + icon.frameHeight * (i / place::kIconColumns);
        GetLoudspeaker(i).Create(this, modelPicture_[0], &pictures_.badge, x, y, kIconLayer, kIdFirstLoudspeaker + i);
    }
}

void CSystemPanel::CreateStatusLines()
{
    TextLabelStyle style;
    style.faceName = "Verdana13A";
    style.pointSize = 13;
    style.spare = 10;
    style.charExtra = 0;
    style.format = kTextRight | kTextVCentre | kTextSingleLine;
    style.background = kNoColour;
    style.textColour = Rgb(0, 0, 0);
    style.spareColour = Rgb(10, 10, 100);
    statusLine1_.Create(this, place::kStatusLine1, 50, style, kIdStatusLine1);
    // The style is reused, so the second line differs from the first in its face alone.
    style.faceName = "Verdana13";
    statusLine2_.Create(this, place::kStatusLine2, 50, style, kIdStatusLine2);
}

void CSystemPanel::InitControls()
{
    // The selector starts on the edit page, and Page() reads this value back as 2.
    pageSelector_.UpdateValue(static_cast<float>(kPageEdit));
}

void CSystemPanel::AttachControls()
{
    // The loudspeaker icons are left out, as they join through Add or ShowMembers when their slots
    // become members.
    for (CWidget* control :
         std::initializer_list<CWidget*>{&save_, &load_, &scan_, &pageSelector_, &import_, &export_, &store_, &link_,
                                         &reset_, &paste_, &copy_, &statusLine1_, &statusLine2_})
        AddChild(control);
}

void CSystemPanel::Clear()
{
    system_.Clear();
    ShowSystem();
}

// Takes every icon off and resets it, then puts the members back and marks the current one. No old
// slot is passed to MarkSelected, since the reset has already cleared all marks.
void CSystemPanel::ShowSystem()
{
    for (auto& loudspeaker : loudspeakers_) {
        RemoveChild(&loudspeaker);
        // An icon that rejoins later must not show an old mark or badge.
        loudspeaker.ResetIcon();
    }
    ShowMembers();
    if (GetCurrent() >= 0)
        MarkSelected(-1);
}

bool CSystemPanel::Add()
{
    if (!system_.Add())
        return false;
    // The new member is the last one: a count going from 3 to 4 adds the icon of slot 3.
    AddChild(&GetLoudspeaker(GetCount() - 1));
    return true;
}

void CSystemPanel::ShowMembers()
{
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        if (i < GetCount())
            AddChild(&GetLoudspeaker(i));
        else
            RemoveChild(&GetLoudspeaker(i));
    }
}

void CSystemPanel::Select(int i)
{
    // Read before the call, because Select overwrites it and the old icon must still lose its
    // mark.
    const int old = GetCurrent();
    if (system_.Select(i))
        MarkSelected(old);
}

// Needs a current loudspeaker, since GetLoudspeaker would turn -1 into slot 0 and mark that.
void CSystemPanel::MarkSelected(int old)
{
    const int i = GetCurrent();
    const int group = GetLoudspeaker(i).Info().group;
    if (IsLinkOn()) {
        // With LINK on every member is marked afresh and `old` isn't needed. With groups 1, 2, 1
        // and slot 0 current, the icons become current, normal, linked.
        for (int j = 0; j < GetCount(); ++j) {
            const bool linked = GetLoudspeaker(j).Info().group == group;
            GetLoudspeaker(j).UpdateValue(j == i ? kIconCurrent : linked ? kIconLinked : kIconNormal);
        }
    } else {
        // The old mark goes first, so that slot i still ends up as current when both are the same.
        if (old != -1)
            GetLoudspeaker(old).UpdateValue(kIconNormal);
        GetLoudspeaker(i).UpdateValue(kIconCurrent);
    }
}

// Clamps instead of failing: -1 gives slot 0 and 20 gives slot 15. Callers that must not hit a
// wrong slot check IsSlot beforehand.
CLoudspeaker& CSystemPanel::GetLoudspeaker(int i)
{
    return loudspeakers_[static_cast<std::size_t>(std::clamp(i, 0, kMaxLoudspeakers - 1))];
}

const CLoudspeaker& CSystemPanel::GetLoudspeaker(int i) const
{
    return loudspeakers_[static_cast<std::size_t>(std::clamp(i, 0, kMaxLoudspeakers - 1))];
}

CLoudspeaker* CSystemPanel::GetCurrentLoudspeaker()
{
    return IsSlot(GetCurrent()) ? &GetLoudspeaker(GetCurrent()) : nullptr;
}

void CSystemPanel::SetModel(int i, int model)
{
    if (!IsSlot(i))
        return;
    system_.SetModel(i, model);
    ShowModelPicture(i);
}

void CSystemPanel::ShowModelPicture(int i)
{
    // A code from a file or the line may be beyond the eight we know: such a
    // loudspeaker gets the generic picture.
    const int model = system_.Record(i).model;
    // Code 7 is the last with an entry of its own; 9 falls back to entry 0, the compact top.
    const bool known = model < static_cast<int>(modelPicture_.size());
    GetLoudspeaker(i).SetImage(modelPicture_[known ? static_cast<std::size_t>(model) : 0]);
}

// Changes the icon without going through the system's own functions.
void CSystemPanel::SetShownMode(int i, int mode)
{
    if (IsSlot(i))
        GetLoudspeaker(i).SetMode(mode);
}

// Icons of other groups are skipped, as switching LINK doesn't change how they look. The count is
// capped, because a larger one would clamp to the last slot over and over.
void CSystemPanel::MarkLinkSwitched(int found)
{
    const float mark = IsLinkOn() ? kIconLinked : kIconNormal;
    for (int j = 0; j < std::min(found, kMaxLoudspeakers); ++j) {
        if (j != GetCurrent() && GetLoudspeaker(j).Info().group == GetCurrentGroup())
            GetLoudspeaker(j).UpdateValue(mark);
    }
}

void CSystemPanel::MarkGroup(int found)
{
    if (!IsLinkOn())
        return;
    // Unlike MarkLinkSwitched this visits the other groups too: icons linked to the previous group
    // have to go back to normal.
    for (int j = 0; j < std::min(found, kMaxLoudspeakers); ++j) {
        if (j != GetCurrent())
            GetLoudspeaker(j).UpdateValue(GetLoudspeaker(j).Info().group == GetCurrentGroup() ? kIconLinked
                                                                                              : kIconNormal);
    }
}

bool CSystemPanel::TakeProject(const ProjectContents& project)
{
    // Each slot keeps the device ID its loudspeaker answers to.
    const bool complete = system_.TakeProject(project);
    // Done for an incomplete project as well, since the system has changed by then and the icons
    // must match it.
    ShowSystem();
    return complete;
}

std::optional<PresetRecord> CSystemPanel::ExportPreset() const
{
    if (!IsSlot(GetCurrent()))
        return std::nullopt;
    // The icon contributes its part of the record, and the system completes it.
    return system_.ExportPreset(GetLoudspeaker(GetCurrent()).IconRecord());
}

bool CSystemPanel::ImportPreset(const PresetRecord& record)
{
    if (!system_.ImportPreset(record))
        return false;
    // A preset can bring another model, so the picture is chosen again once the record has been
    // taken.
    ShowModelPicture(GetCurrent());
    return true;
}

// Icons are found by arithmetic, so 107 gives slot 7 whether or not it is a member. Other IDs are
// compared with each control in turn, and an unknown one gives null.
CControl* CSystemPanel::FindControl(int id)
{
    if (id >= kIdFirstLoudspeaker && id <= kIdLastLoudspeaker)
        return &GetLoudspeaker(id - kIdFirstLoudspeaker);
    for (CControl* control :
         std::initializer_list<CControl*>{&save_, &load_, &scan_, &pageSelector_, &import_, &export_, &store_, &link_,
                                          &reset_, &paste_, &copy_, &statusLine1_, &statusLine2_}) {
        if (control->GetId() == id)
            return control;
    }
    return nullptr;
}
