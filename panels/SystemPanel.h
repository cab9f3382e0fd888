#pragma once

#include "model/LoudspeakerSystem.h"
#include "model/Parameters.h"
#include "model/PresetRecord.h"
#include "model/ProjectFile.h"
#include "panels/Loudspeaker.h"
#include "ui/Panel.h"
#include "ui/PushButton.h"
#include "ui/SegmentSelector.h"
#include "ui/SkinImage.h"
#include "ui/TextLabel.h"
#include "ui/ToggleButton.h"

#include <array>
#include <optional>
#include <vector>

// Control IDs of the system panel.
enum SystemPanelId : int {
    kIdLoad = 96,
    kIdSave = 97,
    kIdScan = 98,
    kIdPageSelector = 99,
    kIdFirstLoudspeaker = 100, // + slot index
    kIdLastLoudspeaker = 115,
    kIdImport = 116,
    kIdExport = 117,
    kIdStore = 118,
    kIdLink = 119,
    kIdReset = 121,
    kIdPaste = 122,
    kIdCopy = 123,
    kIdStatusLine1 = 126,
    kIdStatusLine2 = 127,
};

// Pages of the page selector.
enum SystemPage : int { kPageStatus = 1, kPageEdit = 2, kPageInfo = 3 };

// The left-hand panel: a view of the loudspeaker system (the sixteen
// slots, which of them are members and which is current, LINK), whose
// records its sixteen icons show, and the buttons that act on the system.
// Members are always the slots 0 .. count - 1; each slot knows the device
// ID it answers to. The system is the session's; the panel only borrows it.
class CSystemPanel : public CPanel {
public:
    explicit CSystemPanel(CLoudspeakerSystem& system);

    void CreateControls() override;
    void InitControls() override;
    void AttachControls() override;
    // The LINK switch's state goes to the system before the notice goes on.
    void OnChildValueChanged(int id) override;
    void OnChildClicked(int id) override;

    CLoudspeakerSystem& System() { return system_; }
    const CLoudspeakerSystem& System() const { return system_; }

    // Empties the system: no member, no current loudspeaker, nobody soloed.
    void Clear();
    // Makes the next slot a member; false when all sixteen are.
    bool Add();
    // Makes loudspeaker i current and marks the icons; nothing if it already is.
    void Select(int i);

    int GetCurrent() const { return system_.GetCurrent(); }
    int GetCurrentGroup() const { return system_.GetCurrentGroup(); }
    void SetCurrentGroup(int group) { system_.SetCurrentGroup(group); }
    int GetCount() const { return system_.GetCount(); }
    int GetSoloCount() const { return system_.GetSoloCount(); }
    void SetSoloCount(int soloCount) { system_.SetSoloCount(soloCount); }

    // The device ID slot i answers to on the line. A scan gives each slot
    // the ID of the loudspeaker that joined it; otherwise slot i is ID i.
    int DeviceId(int i) const { return system_.DeviceId(i); }
    void SetDeviceId(int i, int device) { system_.SetDeviceId(i, device); }
    // The member slot that answers to `device`, or -1.
    int SlotOfDevice(int device) const { return system_.SlotOfDevice(device); }
    // Slot i answers on the line again, or no longer: its icon takes input
    // or is still drawn but takes none.
    void SetAnswering(int i, bool answering);
    // The icon alone follows what the system says of slot i.
    void ShowAnswering(int i, bool answering);

    // i in 0..15.
    CLoudspeaker& GetLoudspeaker(int i);
    const CLoudspeaker& GetLoudspeaker(int i) const;
    // None while there is no current loudspeaker.
    CLoudspeaker* GetCurrentLoudspeaker();

    // The model code and the icon picture that goes with it.
    void SetModel(int i, int model);
    void SetShownMode(int i, int mode);

    void CopySettings() { system_.CopySettings(); }
    // Nothing before the first copy.
    void PasteSettings() { system_.PasteSettings(); }
    void ResetSettings() { system_.ResetSettings(); }

    bool IsLinkOn() const { return system_.IsLinkOn(); }
    // After the LINK switch changed: the other loudspeakers of the current
    // group among the first `found` slots show as linked, or no longer.
    void MarkLinkSwitched(int found);
    // After the current group changed while LINK is on: among the first
    // `found` slots, the others of the new group show as linked, the rest
    // as normal.
    void MarkGroup(int found);

    // The icons follow the system as a whole (emptied, or a project's
    // members): only the members shown, no old mark, the current one marked.
    void ShowSystem();
    // Only the members' icons are on the panel.
    void ShowMembers();
    // The icon of slot i shows its model's picture.
    void ShowModelPicture(int i);
    // The icons of a selection from `old` (or none) to the current one.
    void ShowSelected(int old) { MarkSelected(old); }

    // The settings of the members, in slot order: what a project holds.
    std::vector<LoudspeakerSettings> ProjectMembers() const { return system_.ProjectMembers(); }
    // Empties the system and takes the records read, up to sixteen. A
    // complete file makes loudspeaker 0 current; true when it was complete.
    bool TakeProject(const ProjectContents& project);

    // The current loudspeaker as a preset; none without a current one.
    std::optional<PresetRecord> ExportPreset() const;
    // Into the current loudspeaker; false (and nothing changed) without one.
    bool ImportPreset(const PresetRecord& record);

    // The control with this ID, or none.
    CControl* FindControl(int id);
    CToggleButton& LoadButton() { return load_; }
    CToggleButton& SaveButton() { return save_; }
    CToggleButton& ScanButton() { return scan_; }
    CToggleButton& StoreButton() { return store_; }
    CToggleButton& LinkButton() { return link_; }
    CSegmentSelector& PageSelector() { return pageSelector_; }
    // The page the selector shows (1 status, 2 edit, 3 info).
    int Page() const { return static_cast<int>(pageSelector_.GetValue()); }
    const CSegmentSelector& PageSelector() const { return pageSelector_; }
    CTextLabel& StatusLine1() { return statusLine1_; }
    CTextLabel& StatusLine2() { return statusLine2_; }

private:
    static bool IsSlot(int i) { return CLoudspeakerSystem::IsSlot(i); }
    // The icons of a selection from `old` (or none) to the current one.
    void MarkSelected(int old);
    void LoadPictures();
    void CreateLoudspeakers();
    void CreateStatusLines();

    struct Pictures {
        CSkinImage save, load, scan;
        std::array<CSkinImage, 7> icons; // one per cabinet
        CSkinImage badge;
        CSkinImage reset, paste, copy, import, exportButton, store, link;
        CSkinImage pageSelector;
    };
    Pictures pictures_;

    CToggleButton save_, load_, scan_;
    CPushButton reset_, paste_, copy_, import_, export_;
    CToggleButton store_, link_;
    CSegmentSelector pageSelector_;
    CTextLabel statusLine1_, statusLine2_;

    CLoudspeakerSystem& system_;
    std::array<CLoudspeaker, kMaxLoudspeakers> loudspeakers_;
    std::array<CSkinImage*, 8> modelPicture_{};
};
