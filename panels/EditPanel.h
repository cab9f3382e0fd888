#pragma once

#include "model/LoudspeakerData.h"
#include "model/ParameterDescriptions.h"
#include "panels/EqGraph.h"
#include "ui/CompressorGraph.h"
#include "ui/CycleButton.h"
#include "ui/HorizontalFader.h"
#include "ui/Knob.h"
#include "ui/Lamp.h"
#include "ui/LcdDisplay.h"
#include "ui/Panel.h"
#include "ui/PushButton.h"
#include "ui/SkinImage.h"
#include "ui/SpinButton.h"
#include "ui/StateImage.h"
#include "ui/TextEdit.h"
#include "ui/TextLabel.h"
#include "ui/ToggleButton.h"
#include "ui/VerticalFader.h"

#include <array>
#include <cstdint>
#include <initializer_list>

struct LoudspeakerData;

// The main window's pictures the edit page's controls draw from. They stay
// the main window's; a missing one leaves its controls without a picture.
struct EditPanelImages {
    CSkinImage* knob = nullptr;
    CSkinImage* redLamp = nullptr;
    CSkinImage* yellowLamp = nullptr;
    CSkinImage* greenLamp = nullptr;
    CSkinImage* pushButton = nullptr;
    CSkinImage* spinButton = nullptr;
    CSkinImage* toggleButton = nullptr;
    CSkinImage* bypassButton = nullptr;
    CSkinImage* logo = nullptr;
    CSkinImage* eqType = nullptr;
    CSkinImage* verticalThumb = nullptr;
    CSkinImage* horizontalThumb = nullptr;
    CSkinImage* crossoverHolder = nullptr; // never loaded: the slope holder is not shown
};

// The edit page: a view of the current loudspeaker's record. Its controls
// show the record's values; an edit goes from a control's notice through the
// main window into the record, and the control then shows what the record
// took. Every notice goes to the main window, which keeps the dependent
// displays in step. Until the
// start-up timer removes it, the maker's logo lies below all controls.
class CEditPanel : public CPanel {
public:
    // Control IDs; a "first" ID is followed by its siblings.
    static constexpr int kIdLogo = 0;
    static constexpr int kIdNumber = 1; // holder, not shown
    static constexpr int kIdGroupDisplay = 2;
    static constexpr int kIdGroup = 3;
    static constexpr int kIdName = 4;
    static constexpr int kIdMute = 5;
    static constexpr int kIdSolo = 6;
    static constexpr int kIdUser = 7;
    static constexpr int kIdMonitor = 8;
    static constexpr int kIdSide = 9;
    static constexpr int kIdLevel = 10;
    static constexpr int kIdEqBypass = 12; // holder, not shown
    static constexpr int kIdFirstBandOn = 13;
    static constexpr int kIdFirstBandType = 19;
    static constexpr int kIdFirstBandGain = 25;
    static constexpr int kIdFirstBandFreq = 31;
    static constexpr int kIdFirstBandQ = 37;
    static constexpr int kIdFirstMeterLamp = 43; // -30, -24, -18, -12, -6, CLIP
    static constexpr int kIdCompLowLamp = 49;
    static constexpr int kIdCompHighLamp = 50;
    static constexpr int kIdEqGraph = 51;
    static constexpr int kIdXoverFreq = 52;
    static constexpr int kIdXoverType = 53; // holder, not shown
    static constexpr int kIdHighPassOn = 54;
    static constexpr int kIdCompOn = 55;
    static constexpr int kIdThreshold = 56;
    static constexpr int kIdCompMode = 57;
    static constexpr int kIdFirstCompModeLamp = 58;
    static constexpr int kIdLoudnessOn = 61;
    static constexpr int kIdLoudnessMode = 62;
    static constexpr int kIdFirstLoudnessLamp = 63;
    static constexpr int kIdCompGraph = 66;
    static constexpr int kIdDelay = 69;
    static constexpr int kIdDelayDisplay = 70;
    static constexpr int kIdDelayUnit = 71;
    static constexpr int kIdFirstDelayUnitLamp = 72;
    static constexpr int kIdFeedbackOn = 75;
    static constexpr int kIdFirstFeedbackLamp = 76;
    static constexpr int kIdFiltersClear = 88;
    static constexpr int kIdReleaseTime = 89;
    static constexpr int kIdCount = 90;
    // Which of the loudspeaker's two settings sets is heard; it reports to
    // nobody, so its ID lies outside the page's notices.
    static constexpr int kIdCompareSet = 0x4F0;

    static constexpr int kBands = 6;
    static constexpr int kMeterLamps = 6;
    static constexpr int kFeedbackLamps = 12;
    static constexpr int kAttachedCount = 80;

    static constexpr Rect kLogoRect{90, 190, 480, 294};
    static constexpr int kLogoLayer = 10;
    static constexpr int kControlLayer = 50;
    static constexpr int kSoloLayer = 51;

    // The pictures; set before Create.
    void SetImages(const EditPanelImages& images) { images_ = images; }
    // The logo's picture alone; also takes effect after Create.
    void SetLogoImage(CSkinImage* image);
    // Takes the logo off the panel and repaints where it was.
    void RemoveLogo();
    bool HasLogo() const { return logoShown_; }

    // What follows control `id` when its value changed: the EQ graph (a
    // band's switch or values), the compressor curve and the mode lamps,
    // the delay display, and after a change of unit the delay's limits and its value
    // shown anew from `current`'s stored samples; the release time's label.
    // Nothing for any other control.
    void FollowControl(int id, const LoudspeakerData* current);

    // Writes a loudspeaker's record into the controls, each with SetValue so
    // the main window's handlers follow. The caller clears its redraw flag
    // before and, after it, sets the flag again, updates the device list row
    // and the icon's mode and calls RepaintAll.
    void LoadLoudspeaker(const LoudspeakerData& data);
    // One parameter of the record shown changed: its control (each of the
    // three preset keys for the preset) takes the record's value, unless it
    // already shows it, and what follows the control follows.
    void ShowParameterOf(ParameterId parameter, int band, const LoudspeakerData& data);
    // What the controls show, read as a record over `data` (model, mode and
    // the device's own bytes stay): for checking that the page shows its
    // record. Nothing copies it back into the system's records.
    void ReadShown(LoudspeakerData& data) const;
    void RepaintAll();

    // From a status reply: the level with its shared peak hold and the two
    // compressor bytes (a lamp lights while its byte is below 66).
    void UpdateMeter(std::uint8_t level, std::uint8_t compLow, std::uint8_t compHigh);
    // From a status reply: bits 0..11 are the feedback remover's filters.
    void UpdateFeedbackLamps(std::uint16_t mask);
    // The release time after v in the cycle 0, 1, 10, 30, 60; any other v gives 0.
    static std::uint8_t NextReleaseTime(std::uint8_t v);


    // The control of an ID, or null for an ID without one (11, 67, 68, out of range).
    CControl* Control(int id) const;
    CTextEdit& NameEntry() { return name_; }
    CTextLabel& ReleaseTimeLabel() { return releaseTime_; }
    // "A" or "B": the settings set the edits go to and the loudspeaker plays.
    void ShowCompareSet(bool setB);
    const CTextLabel& CompareSetLabel() const { return compareSet_; }
    CEqGraph& EqGraph() { return eqGraph_; }
    CCompressorGraph& CompressorGraph() { return compGraph_; }
    // The lamp of an ID, or null when the ID is not a lamp.
    CLamp* Lamp(int id) const;

    float PeakHold() const { return peakHold_; }
    std::uint16_t FeedbackMask() const { return feedbackMask_; }

protected:
    void CreateControls() override;
    void InitControls() override;
    void AttachControls() override;

private:
    void CreateStripControls();
    void CreateBandControls();
    void CreateMeterLamps();
    void CreateDynamicsControls();
    void CreateBottomControls();
    void Register(std::initializer_list<CControl*> controls);
    void SetRange(int id, float minimum, float maximum);
    void SetControlValue(int id, float value);
    // The control (each band's) of a described parameter spans its range.
    void SetRangeOf(ParameterId parameter);
    void SetRangesOfBandTypes();
    // Lamp firstLamp + lit of a row of three on, the others off.
    void SwitchLamps(int firstLamp, int lit);
    void ShowBand(int band);
    // While a record is loaded, a band's four values each raise a notice:
    // the bands they name are marked and designed once, after the last.
    void DesignMarkedBands();
    void ShowCompressorCurve();
    void ShowDelayUnit(const LoudspeakerData* current);

    // Band `band` of a described parameter from the record into its control.
    void ShowParameter(ParameterId parameter, const LoudspeakerData& data, int band = 0);
    float ControlValue(int id) const;
    std::uint8_t StoredPreset() const;
    // The control's value truncated towards zero, as a record byte.
    std::uint8_t Byte(int id) const;

    EditPanelImages images_;
    CSkinImage muteImage_;
    CSkinImage soloImage_;

    CStateImage logo_;
    CLcdDisplay number_;
    CLcdDisplay groupDisplay_;
    CSpinButton group_;
    CTextEdit name_;
    CToggleButton mute_;
    CToggleButton solo_;
    CToggleButton user_;
    CToggleButton side_;
    CToggleButton monitor_;
    CVerticalFader level_;
    CToggleButton eqBypass_;
    // Loading a record: the bands whose values changed, not yet designed.
    bool loadingBands_ = false;
    std::array<bool, kBands> bandMarked_{};
    std::array<CToggleButton, kBands> bandOn_;
    std::array<CCycleButton, kBands> bandType_;
    std::array<CVerticalFader, kBands> bandGain_;
    std::array<CKnob, kBands> bandFreq_;
    std::array<CKnob, kBands> bandQ_;
    CEqGraph eqGraph_;
    std::array<CLamp, 8> meter_;
    CToggleButton compOn_;
    CHorizontalFader threshold_;
    CPushButton compMode_;
    std::array<CLamp, 3> compModeLamps_;
    CCompressorGraph compGraph_;
    CToggleButton loudnessOn_;
    CPushButton loudnessMode_;
    std::array<CLamp, 3> loudnessLamps_;
    CToggleButton highPassOn_;
    CCycleButton xoverType_;
    CKnob xoverFreq_;
    CSpinButton delay_;
    CLcdDisplay delayDisplay_;
    CPushButton delayUnit_;
    std::array<CLamp, 3> delayUnitLamps_;
    CToggleButton feedbackOn_;
    std::array<CLamp, kFeedbackLamps> feedbackLamps_;
    CPushButton filtersClear_;
    CTextLabel releaseTime_;
    CTextLabel compareSet_;

    std::uint16_t feedbackMask_ = 0;
    // The meter's held level. The program has one edit panel, so this is the
    // one peak hold every status reply feeds.
    float peakHold_ = 0.0f;
    bool logoShown_ = false;
    std::array<CControl*, kIdCount> byId_{};
};
