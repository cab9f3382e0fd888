/*
 * Builds the panel's widgets and keeps track of the member loudspeakers, the current one and its
 * group. Pictures are loaded before the controls, which are created with pointers to them. Icons
 * are created for every slot at once, but one becomes a child of the panel only when Add makes its
 * slot a member, and Clear takes them all out again. Select and the two Mark methods keep the icon
 * marks in step with the current slot, the current group and the LINK switch.
 */
#include "model/SystemPanel.h"

#include <algorithm>

namespace {

struct PictureRef {
    int id;
    int frameWidth;
    int frameHeight;
};

constexpr PictureRef kSave{169, 83, 21};
constexpr PictureRef kLoad{171, 83, 21};
constexpr PictureRef kScan{262, 85, 23};
// Not in order of model code, so go through kIconOfModel: code 4 maps to entry 3, picture 327.
constexpr std::array<PictureRef, 7> kIcons{{
    {325, 49, 64}, // model 1
    {326, 49, 64}, // model 2
    {321, 49, 64}, // models 0 and 3
    {327, 49, 64}, // model 4
    {328, 49, 64}, // model 5
    {329, 49, 64}, // model 6
    {320, 49, 64}, // model 7
}};
// Index into kIcons by model code.
constexpr std::array<std::size_t, 8> kIconOfModel{2, 0, 1, 2, 3, 4, 5, 6};
constexpr PictureRef kBadge{241, 10, 9};
constexpr PictureRef kReset{264, 46, 19};
constexpr PictureRef kPaste{228, 46, 19};
constexpr PictureRef kCopy{229, 46, 19};
constexpr PictureRef kImport{246, 46, 19};
constexpr PictureRef kExport{245, 46, 19};
constexpr PictureRef kStore{249, 46, 19};
constexpr PictureRef kLink{288, 46, 19};
constexpr PictureRef kPageSelector{315, 132, 41};

// The icon grid: four by four, one picture frame apart.
constexpr int kGridLeft = 25;
constexpr int kGridTop = 236;
constexpr int kIconWidth = 49;
constexpr int kIconHeight = 64;
constexpr int kIconLayer = 50;

void Load(CSkinImage& image, const PictureRef& picture)
{
    image.Load(picture.id, picture.frameWidth, picture.frameHeight);
}

} // namespace

CSystemPanel::CSystemPanel()
{
    // Without this all entries of deviceIds_ would be 0 and every slot would answer as device 0.
    ResetDeviceIds();
}

void CSystemPanel::ResetDeviceIds()
{
    for (std::size_t i = 0; i < deviceIds_.size(); ++i)
        deviceIds_[i] = static_cast<std::uint8_t>(i);
}

int CSystemPanel::DeviceId(int i) const
{
    // Checks the slot range, not membership: a slot that has not joined still reports an ID.
    return IsSlot(i) ? deviceIds_[static_cast<std::size_t>(i)] : -1;
}

void CSystemPanel::SetDeviceId(int i, int device)
{
    // Anything out of range is ignored, which also keeps the narrowing cast exact. Duplicates are
    // not refused; SlotOfDevice then finds the lowest slot.
    if (IsSlot(i) && device >= 0 && device < kMaxLoudspeakers)
        deviceIds_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(device);
}

int CSystemPanel::SlotOfDevice(int device) const
{
    // Only members are searched, since slots beyond them still hold their default IDs. With device
    // 5 alone in slot 0, asking for device 3 must give -1, although slot 3 holds ID 3.
    for (int i = 0; i < count_; ++i) {
        if (deviceIds_[static_cast<std::size_t>(i)] == device)
            return i;
    }
    return -1;
}

void CSystemPanel::LoadPictures()
{
    Load(pictures_.save, kSave);
    Load(pictures_.load, kLoad);
    Load(pictures_.scan, kScan);
    for (std::size_t i = 0; i < kIcons.size(); ++i)
        Load(pictures_.icons[i], kIcons[i]);
    Load(pictures_.badge, kBadge);
    Load(pictures_.reset, kReset);
    Load(pictures_.paste, kPaste);
    Load(pictures_.copy, kCopy);
    Load(pictures_.import, kImport);
    Load(pictures_.exportButton, kExport);
    Load(pictures_.store, kStore);
    Load(pictures_.link, kLink);
    Load(pictures_.pageSelector, kPageSelector);
    // These pointers lead into this object's own pictures_, and they are null until this loop has
    // run. CreateLoudspeakers and SetModel both hand them on, so they need it done first.
    for (std::size_t m = 0; m < modelPicture_.size(); ++m)
        modelPicture_[m] = &pictures_.icons[kIconOfModel[m]];
}

void CSystemPanel::CreateControls()
{
    LoadPictures();
    save_.Create(this, &pictures_.save, 107, 30, 49, kIdSave);
    load_.Create(this, &pictures_.load, 26, 30, 50, kIdLoad);
    scan_.Create(this, &pictures_.scan, 24, 113, 50, kIdScan);
    reset_.Create(this, &pictures_.reset, 115, 528, 51, kIdReset);
    paste_.Create(this, &pictures_.paste, 71, 528, 52, kIdPaste);
    copy_.Create(this, &pictures_.copy, 27, 528, 53, kIdCopy);
    import_.Create(this, &pictures_.import, 27, 209, 53, kIdImport);
    export_.Create(this, &pictures_.exportButton, 71, 209, 52, kIdExport);
    store_.Create(this, &pictures_.store, 115, 209, 51, kIdStore);
    link_.Create(this, &pictures_.link, 159, 209, 50, kIdLink);
    pageSelector_.Create(this, &pictures_.pageSelector, 26, 145, 50, 3, kIdPageSelector);
    CreateLoudspeakers();
    CreateStatusLines();
}

void CSystemPanel::CreateLoudspeakers()
{
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        // Slots fill the grid row by row: slot 6 is column 2 of row 1, at x = 25 + 98 = 123 and y
        // = 236 + 64 = 300.
        const int x = kGridLeft + kIconWidth * (i % 4);
        const int y = kGridTop + kIconHeight * (i / 4);
        // Each icon starts with the picture for model code 0 until SetModel swaps it. FindControl
        // relies on the IDs running in slot order.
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
    statusLine1_.Create(this, Rect{33, 67, 194, 80}, 50, style, kIdStatusLine1);
    style.faceName = "Verdana13";
    statusLine2_.Create(this, Rect{33, 85, 194, 98}, 50, style, kIdStatusLine2);
}

void CSystemPanel::InitControls()
{
    pageSelector_.UpdateValue(static_cast<float>(kPageEdit));
    for (int i = 0; i < kMaxLoudspeakers; ++i) {
        GetLoudspeaker(i).Info().number = static_cast<std::uint8_t>(i);
        GetLoudspeaker(i).Data().mode = kModePlaying;
    }
}

void CSystemPanel::AttachControls()
{
    // The loudspeaker icons are left out on purpose of this list: Add attaches them one by one as
    // slots become members.
    for (CWidget* control :
         std::initializer_list<CWidget*>{&save_, &load_, &scan_, &pageSelector_, &import_, &export_, &store_, &link_,
                                         &reset_, &paste_, &copy_, &statusLine1_, &statusLine2_})
        AddChild(control);
}

void CSystemPanel::Clear()
{
    // Runs over all slots, members or not, so RemoveChild is also called for icons that were not
    // added.
    for (auto& loudspeaker : loudspeakers_) {
        RemoveChild(&loudspeaker);
        loudspeaker.Data().mode = kModePlaying;
        // An icon that rejoins later must not show an old mark or badge.
        loudspeaker.ResetIcon();
    }
    // The clipboard is not touched, so settings copied from one system can be pasted into the
    // next.
    soloCount_ = 0;
    current_ = -1;
    count_ = 0;
    // A system that is not built by a scan answers by slot number.
    ResetDeviceIds();
}

bool CSystemPanel::Add()
{
    if (count_ >= kMaxLoudspeakers)
        return false;
    // The old count is the index of the new member, so the icon is attached before counting up:
    // with three members, slot 3 joins and the count becomes 4.
    AddChild(&GetLoudspeaker(count_));
    ++count_;
    return true;
}

void CSystemPanel::Select(int i)
{
    // A repeated selection redraws nothing. TakeProject therefore depends on Clear having set
    // current_ to -1; otherwise slot 0 could stay current with its icon unmarked.
    if (!IsSlot(i) || i == current_)
        return;
    const int group = GetLoudspeaker(i).Info().group;
    // With LINK on, a new group can change any member's mark, so all are redone: for groups 1, 2,
    // 1, selecting slot 2 leaves slot 0 linked and slot 1 normal. With LINK off, only the old and
    // new current icons differ.
    if (IsLinkOn()) {
        for (int j = 0; j < count_; ++j) {
            const bool linked = GetLoudspeaker(j).Info().group == group;
            GetLoudspeaker(j).UpdateValue(j == i ? kIconCurrent : linked ? kIconLinked : kIconNormal);
        }
    } else {
        if (current_ != -1)
            GetLoudspeaker(current_).UpdateValue(kIconNormal);
        GetLoudspeaker(i).UpdateValue(kIconCurrent);
    }
    current_ = i;
    currentGroup_ = group;
}

CLoudspeaker& CSystemPanel::GetLoudspeaker(int i)
{
    // An index out of range gives the nearest end slot, for example 20 gives slot 15. Methods that
    // must refuse such an index check IsSlot first.
    return loudspeakers_[static_cast<std::size_t>(std::clamp(i, 0, kMaxLoudspeakers - 1))];
}

const CLoudspeaker& CSystemPanel::GetLoudspeaker(int i) const
{
    return loudspeakers_[static_cast<std::size_t>(std::clamp(i, 0, kMaxLoudspeakers - 1))];
}

CLoudspeaker* CSystemPanel::GetCurrentLoudspeaker()
{
    return IsSlot(current_) ? &GetLoudspeaker(current_) : nullptr;
}

void CSystemPanel::SetModel(int i, int model)
{
    if (!IsSlot(i))
        return;
    auto& loudspeaker = GetLoudspeaker(i);
    // The code is kept even if it is unknown; only the picture falls back.
    loudspeaker.Data().model = static_cast<std::uint8_t>(model);
    // A code from a file or the line may be beyond the eight we know: such a
    // loudspeaker gets the generic picture.
    const bool known = model >= 0 && model < static_cast<int>(modelPicture_.size());
    loudspeaker.SetImage(modelPicture_[known ? static_cast<std::size_t>(model) : 0]);
}

void CSystemPanel::SetShownMode(int i, int mode)
{
    if (IsSlot(i))
        GetLoudspeaker(i).SetMode(mode);
}

void CSystemPanel::CopySettings()
{
    // Without a current loudspeaker the earlier clipboard content stays.
    if (const auto* current = GetCurrentLoudspeaker())
        clipboard_ = current->Settings();
}

void CSystemPanel::PasteSettings()
{
    auto* current = GetCurrentLoudspeaker();
    // The clipboard is copied from, not emptied, so it can be pasted into several loudspeakers in
    // turn.
    if (current != nullptr && clipboard_)
        current->Settings() = *clipboard_;
}

void CSystemPanel::ResetSettings()
{
    if (auto* current = GetCurrentLoudspeaker())
        current->ResetSettings();
}

bool CSystemPanel::IsLinkOn() const
{
    return link_.GetValue() != 0.0f;
}

void CSystemPanel::MarkLinkSwitched(int found)
{
    // Other groups need no change here, because neither position of the switch marks them as
    // linked.
    const float mark = IsLinkOn() ? kIconLinked : kIconNormal;
    // The limit matters because GetLoudspeaker clamps: a larger j would keep landing on the last
    // slot.
    for (int j = 0; j < std::min(found, kMaxLoudspeakers); ++j) {
        if (j != current_ && GetLoudspeaker(j).Info().group == currentGroup_)
            GetLoudspeaker(j).UpdateValue(mark);
    }
}

void CSystemPanel::MarkGroup(int found)
{
    // The marks depend on the group only while LINK is on. currentGroup_ must already hold the new
    // group when this is called.
    if (!IsLinkOn())
        return;
    for (int j = 0; j < std::min(found, kMaxLoudspeakers); ++j) {
        if (j != current_)
            GetLoudspeaker(j).UpdateValue(GetLoudspeaker(j).Info().group == currentGroup_ ? kIconLinked : kIconNormal);
    }
}

std::vector<LoudspeakerSettings> CSystemPanel::ProjectMembers() const
{
    std::vector<LoudspeakerSettings> members;
    for (int i = 0; i < count_; ++i)
        members.push_back(GetLoudspeaker(i).Settings());
    return members;
}

bool CSystemPanel::TakeProject(const ProjectContents& project)
{
    Clear();
    for (const auto& settings : project.records) {
        if (!Add())
            break;
        // Add has just raised the count, so the new member is the slot before it.
        GetLoudspeaker(count_ - 1).Settings() = settings;
    }
    // The records read so far stay as members, but none is current, so ExportPreset gives nothing
    // until a slot is selected.
    if (project.result != FileResult::Ok)
        return false;
    Select(0);
    return true;
}

std::optional<PresetRecord> CSystemPanel::ExportPreset() const
{
    if (!IsSlot(current_))
        return std::nullopt;
    return GetLoudspeaker(current_).ToPresetRecord();
}

bool CSystemPanel::ImportPreset(const PresetRecord& record)
{
    if (!IsSlot(current_))
        return false;
    // The range check above guarantees that DeviceId does not return -1 here, which the cast would
    // turn into 255.
    GetLoudspeaker(current_).TakePreset(record, static_cast<std::uint8_t>(DeviceId(current_)));
    SetModel(current_, record.model);
    // Keeps the group in step with the imported one. The other icons are not re-marked here;
    // MarkGroup does that.
    currentGroup_ = record.info.group;
    return true;
}

CControl* CSystemPanel::FindControl(int id)
{
    // Slots that are not members are found too, since their icons exist from CreateControls on.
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
