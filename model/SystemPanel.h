#pragma once

#include "model/Loudspeaker.h"
#include "model/Parameters.h"
#include "model/PresetRecord.h"
#include "model/ProjectFile.h"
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

// The left-hand panel: the sixteen loudspeaker slots with their icons, which
// of them are members of the system and which is current, the settings
// clipboard, and the buttons that act on the system. Members are always the
// slots 0 .. count - 1; each slot knows the device ID it answers to.
class CSystemPanel : public CPanel {
public:
    CSystemPanel();

    void CreateControls() override;
    void InitControls() override;
    void AttachControls() override;

    // Empties the system: no member, no current loudspeaker, nobody soloed.
    void Clear();
    // Makes the next slot a member; false when all sixteen are.
    bool Add();
    // Makes loudspeaker i current and marks the icons; nothing if it already is.
    void Select(int i);

    int GetCurrent() const { return current_; }
    int GetCurrentGroup() const { return currentGroup_; }
    void SetCurrentGroup(int group) { currentGroup_ = group; }
    int GetCount() const { return count_; }
    int GetSoloCount() const { return soloCount_; }
    void SetSoloCount(int soloCount) { soloCount_ = soloCount; }

    // The device ID slot i answers to on the line. A scan gives each slot
    // the ID of the loudspeaker that joined it; otherwise slot i is ID i.
    int DeviceId(int i) const;
    void SetDeviceId(int i, int device);
    // The member slot that answers to `device`, or -1.
    int SlotOfDevice(int device) const;

    // i in 0..15.
    CLoudspeaker& GetLoudspeaker(int i);
    const CLoudspeaker& GetLoudspeaker(int i) const;
    // None while there is no current loudspeaker.
    CLoudspeaker* GetCurrentLoudspeaker();

    // The model code and the icon picture that goes with it.
    void SetModel(int i, int model);
    void SetShownMode(int i, int mode);

    void CopySettings();
    // Nothing before the first copy.
    void PasteSettings();
    void ResetSettings();
    bool HasClipboard() const { return clipboard_.has_value(); }

    bool IsLinkOn() const;
    // After the LINK switch changed: the other loudspeakers of the current
    // group among the first `found` slots show as linked, or no longer.
    void MarkLinkSwitched(int found);
    // After the current group changed while LINK is on: among the first
    // `found` slots, the others of the new group show as linked, the rest
    // as normal.
    void MarkGroup(int found);

    // The settings of the members, in slot order: what a project holds.
    std::vector<LoudspeakerSettings> ProjectMembers() const;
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
    const CSegmentSelector& PageSelector() const { return pageSelector_; }
    CTextLabel& StatusLine1() { return statusLine1_; }
    CTextLabel& StatusLine2() { return statusLine2_; }

private:
    static bool IsSlot(int i) { return i >= 0 && i < kMaxLoudspeakers; }
    void ResetDeviceIds();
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

    std::array<CLoudspeaker, kMaxLoudspeakers> loudspeakers_;
    std::array<CSkinImage*, 8> modelPicture_{};
    std::array<std::uint8_t, kMaxLoudspeakers> deviceIds_{};
    int count_ = 0;
    int soloCount_ = 0;
    int current_ = -1;
    int currentGroup_ = 0;
    std::optional<LoudspeakerSettings> clipboard_;
};
