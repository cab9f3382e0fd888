/*
 * Builds the page that edits one loudspeaker and carries values between its record and the
 * controls. Controls are created and registered by ID, then given ranges and start values, then
 * attached in a fixed order. Loading a record sets control values; FollowControl then brings the
 * graphs, lamps and displays that depend on a value up to date, and ReadShown turns the controls
 * back into a record. Most of this goes through Control(id) and the parameter descriptions, so
 * registration has to come before ranging, showing or attaching. Meter and feedback lamps are
 * driven separately, from the device's replies.
 */
#include "panels/EditPanel.h"

#include "model/LoudspeakerInfo.h"
#include "model/Parameters.h"
#include "model/ValueTables.h"
#include "panels/Loudspeaker.h"
#include "panels/ParameterControls.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

constexpr int kModeLamps = 3;
namespace place = skin::edit;

constexpr int kKnobRadius = 12;
constexpr int kSpinRadiusX = 23;
constexpr int kSpinRadiusY = 8;
constexpr int kBandTypeStates = 5;
static_assert(skin::kEqTypes.Frames() == kBandTypeStates, "one picture frame per band type");
static_assert(place::kMeterLampY.size() == CEditPanel::kMeterLamps + 2, "the level lamps, then COMP L and COMP H");
constexpr int kXoverTypeStates = 8;
constexpr Colour kGraphLine = Rgb(200, 200, 200);

// Peak hold the level lamps light at: -30, -24, -18, -12, -6 dB and CLIP.
constexpr int kMeterThreshold[CEditPanel::kMeterLamps] = {4, 8, 16, 32, 64, 102};
// The peak hold loses this share of itself at every reply, before the new level.
constexpr double kPeakDecay = 0.6;
// A compressor lamp lights while its reported byte is below this.
constexpr int kCompressorActiveBelow = 66;
// One bit for each feedback lamp, twelve in all; a change in the four bits above them switches
// nothing.
constexpr std::uint16_t kFeedbackBits = 0x0FFF;

// Preset codes of the record: FACTORY and the three buttons.
constexpr std::uint8_t kPresetFactory = 0;
constexpr std::uint8_t kPresetUser = 1;
constexpr std::uint8_t kPresetMonitor = 2;
constexpr std::uint8_t kPresetSide = 3;

// The order of the child list as it is built, before layers sort it.
constexpr int kAttachOrder[CEditPanel::kAttachedCount] = {
    0,  2,  3,  4,  5,  6,  7,  9,  8,  10, 13, 14, 15, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 37, 38, 39,
    40, 41, 42, 31, 32, 33, 34, 35, 36, 51, 43, 44, 45, 46, 47, 48, 49, 50, 55, 56, 57, 58, 59, 60, 66, 61, 62,
    63, 64, 65, 54, 52, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89,
};

// Width, padding and face are common to the displays built from this; only height, digit count and
// colours differ. A caller passes kNoColour where the skin should show through instead of a
// painted background.
LcdDisplayStyle LcdStyle(int charHeight, int digits, Colour background, Colour digitColour, Colour unlitColour)
{
    LcdDisplayStyle style;
    style.faceName = "Digit911";
    style.charWidth = 9;
    style.charHeight = charHeight;
    style.digits = digits;
    style.charExtra = 0;
    style.spacePad = true;
    style.background = background;
    style.digitColour = digitColour;
    style.unlitColour = unlitColour;
    return style;
}

float Flag(bool on)
{
    return on ? 1.0f : 0.0f;
}

// Families use consecutive IDs, so the member at index k has the first ID plus k. The lamp rows
// are numbered with it too, not only the bands.
int BandId(int first, std::size_t band)
{
    return first + static_cast<int>(band);
}

} // namespace

// ---------------------------------------------------------------- building

void CEditPanel::Register(std::initializer_list<CControl*> controls)
{
    // The key is the ID the control was given in Create, so a control is registered after it has
    // been created. Registering a second control with the same ID replaces the first in the table.
    for (CControl* control : controls) {
        const int id = control->GetId();
        // An ID outside the table is skipped without a word, and the control can then be reached
        // only through its member.
        if (id >= 0 && id < kIdCount)
            byId_[static_cast<std::size_t>(id)] = control;
    }
}

void CEditPanel::CreateControls()
{
    // Both pictures are loaded ahead of CreateStripControls, which passes their addresses to the
    // MUTE and SOLO keys. The other pictures come ready in images_.
    muteImage_.Load(skin::kMuteKey);
    soloImage_.Load(skin::kSoloKey);
    CreateStripControls();
    CreateBandControls();
    CreateMeterLamps();
    CreateDynamicsControls();
    CreateBottomControls();
}

// Logo, number holder, GROUP, NAME, MODE, the preset buttons and LEVEL.
void CEditPanel::CreateStripControls()
{
    logo_.Create(this, images_.logo, kLogoRect, kLogoLayer, kIdLogo);
    number_.Create(this, {160, 464, 179, 477}, kControlLayer,
                   LcdStyle(11, 2, Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(80, 0, 0)), kIdNumber);
    groupDisplay_.Create(this, place::kGroupDisplay, kControlLayer, LcdStyle(11, 2, kNoColour, Rgb(0, 0, 0), kNoColour),
                         kIdGroupDisplay);
    group_.Create(this, images_.spinButton, 270, 572, kControlLayer, kSpinRadiusX, kSpinRadiusY, 1.0f, kIdGroup);

    TextEditStyle nameStyle;
    nameStyle.faceName = "Verdana13A";
    nameStyle.pointSize = 13;
    // What the loudspeaker can hold, and nothing else, can be typed.
    nameStyle.maxLength = static_cast<int>(LoudspeakerInfo::kNameSize);
    nameStyle.accepts = &LoudspeakerInfo::NameHolds;
    nameStyle.charExtra = 0;
    nameStyle.format = kTextRight | kTextVCentre | kTextSingleLine;
    nameStyle.background = kNoColour;
    nameStyle.textColour = Rgb(0, 0, 0);
    nameStyle.editTextColour = Rgb(255, 255, 255);
    name_.Create(this, {447, 572, 583, 588}, kControlLayer, nameStyle, kIdName);

    mute_.Create(this, &muteImage_, 120, 571, kControlLayer, kIdMute);
    solo_.Create(this, &soloImage_, 68, 571, kSoloLayer, kIdSolo);
    user_.Create(this, images_.toggleButton, 650, 466, kControlLayer, kIdUser);
    side_.Create(this, images_.toggleButton, 650, 489, kControlLayer, kIdSide);
    monitor_.Create(this, images_.toggleButton, 650, 512, kControlLayer, kIdMonitor);
    level_.Create(this, images_.verticalThumb, place::kLevel, kControlLayer, {0, 0}, kIdLevel);
    eqBypass_.Create(this, images_.bypassButton, 283, 109, kControlLayer, kIdEqBypass);

    Register({&logo_, &number_, &groupDisplay_, &group_, &name_, &mute_, &solo_, &user_, &side_, &monitor_, &level_,
              &eqBypass_});
}

// The six bands, family by family, and the response graph above them.
void CEditPanel::CreateBandControls()
{
    // Each family has a loop of its own, and band k always gets the family's first ID plus k.
    // FollowControl turns an ID back into a band by that rule, so a new family or a changed order
    // of IDs has to be matched there.
    for (std::size_t k = 0; k < kBands; ++k) {
        const Point at = place::OfBand(place::kBandOn, static_cast<int>(k));
        bandOn_[k].Create(this, images_.toggleButton, at.x, at.y, kControlLayer, BandId(kIdFirstBandOn, k));
        Register({&bandOn_[k]});
    }
    for (std::size_t k = 0; k < kBands; ++k) {
        const Point at = place::OfBand(place::kBandType, static_cast<int>(k));
        bandType_[k].Create(this, images_.eqType, kBandTypeStates, at.x, at.y, kControlLayer,
                            BandId(kIdFirstBandType, k));
        Register({&bandType_[k]});
    }
    for (std::size_t k = 0; k < kBands; ++k) {
        bandGain_[k].Create(this, images_.verticalThumb, place::OfBand(place::kBandGain, static_cast<int>(k)),
                            kControlLayer, {0, 0}, BandId(kIdFirstBandGain, k));
        Register({&bandGain_[k]});
    }
    for (std::size_t k = 0; k < kBands; ++k) {
        const Point at = place::OfBand(place::kBandFreq, static_cast<int>(k));
        bandFreq_[k].Create(this, images_.knob, at.x, at.y, kControlLayer, kKnobRadius, {0, 0},
                            BandId(kIdFirstBandFreq, k));
        Register({&bandFreq_[k]});
    }
    for (std::size_t k = 0; k < kBands; ++k) {
        const Point at = place::OfBand(place::kBandQ, static_cast<int>(k));
        bandQ_[k].Create(this, images_.knob, at.x, at.y, kControlLayer, kKnobRadius, {0, 0}, BandId(kIdFirstBandQ, k));
        Register({&bandQ_[k]});
    }
    eqGraph_.Create(this, place::kEqGraph, kControlLayer, kGraphLine, kIdEqGraph);
    Register({&eqGraph_});
}

void CEditPanel::CreateMeterLamps()
{
    for (std::size_t i = 0; i < meter_.size(); ++i) {
        // Indices 0 to 3 are green, 4 is yellow and the rest are red: that makes -30 to -12 dB
        // green, -6 dB yellow, and CLIP and the two compressor lamps red.
        CSkinImage* image = i < 4 ? images_.greenLamp : i == 4 ? images_.yellowLamp : images_.redLamp;
        meter_[i].Create(this, image, place::kMeterLampX, place::kMeterLampY.at(i), kControlLayer,
                         BandId(kIdFirstMeterLamp, i));
        Register({&meter_[i]});
    }
}

// MASTER MULTICOMP and DYNAMIC LOUDNESS.
void CEditPanel::CreateDynamicsControls()
{
    compOn_.Create(this, images_.toggleButton, 562, 200, kControlLayer, kIdCompOn);
    threshold_.Create(this, images_.horizontalThumb, place::kThreshold, kControlLayer, {0, 0}, kIdThreshold);
    compMode_.Create(this, images_.pushButton, place::kModeKeyX, place::kCompModeY, kControlLayer, kIdCompMode);
    Register({&compOn_, &threshold_, &compMode_});
    for (std::size_t i = 0; i < compModeLamps_.size(); ++i) {
        compModeLamps_[i].Create(this, images_.redLamp, place::kModeLampX.at(i), place::kCompModeY, kControlLayer,
                                 BandId(kIdFirstCompModeLamp, i));
        Register({&compModeLamps_[i]});
    }
    compGraph_.Create(this, place::kCompGraph, kControlLayer, kGraphLine, kIdCompGraph);
    loudnessOn_.Create(this, images_.toggleButton, 562, 390, kControlLayer, kIdLoudnessOn);
    loudnessMode_.Create(this, images_.pushButton, place::kModeKeyX, place::kLoudnessModeY, kControlLayer,
                         kIdLoudnessMode);
    Register({&compGraph_, &loudnessOn_, &loudnessMode_});
    for (std::size_t i = 0; i < loudnessLamps_.size(); ++i) {
        loudnessLamps_[i].Create(this, images_.redLamp, place::kModeLampX.at(i), place::kLoudnessModeY, kControlLayer,
                                 BandId(kIdFirstLoudnessLamp, i));
        Register({&loudnessLamps_[i]});
    }
}

// HI PASS, MASTER DELAY and AUTOMATIC FEEDBACK REMOVER.
void CEditPanel::CreateBottomControls()
{
    highPassOn_.Create(this, images_.toggleButton, 84, 466, kControlLayer, kIdHighPassOn);
    xoverType_.Create(this, images_.crossoverHolder, kXoverTypeStates, 131, 508, kControlLayer, kIdXoverType);
    xoverFreq_.Create(this, images_.knob, place::kXoverFreq.x, place::kXoverFreq.y, kControlLayer, kKnobRadius, {0, 0},
                      kIdXoverFreq);
    delay_.Create(this, images_.spinButton, 477, 497, kControlLayer, kSpinRadiusX, kSpinRadiusY, 1.0f, kIdDelay);
    delayDisplay_.Create(this, place::kDelayDisplay, kControlLayer, LcdStyle(9, 3, kNoColour, Rgb(0, 0, 0), kNoColour),
                         kIdDelayDisplay);
    delayUnit_.Create(this, images_.pushButton, place::kModeKeyX, place::kDelayUnitY, kControlLayer, kIdDelayUnit);
    Register({&highPassOn_, &xoverType_, &xoverFreq_, &delay_, &delayDisplay_, &delayUnit_});
    for (std::size_t i = 0; i < delayUnitLamps_.size(); ++i) {
        delayUnitLamps_[i].Create(this, images_.redLamp, place::kModeLampX.at(i), place::kDelayUnitY, kControlLayer,
                                  BandId(kIdFirstDelayUnitLamp, i));
        Register({&delayUnitLamps_[i]});
    }

    feedbackOn_.Create(this, images_.toggleButton, 359, 466, kControlLayer, kIdFeedbackOn);
    Register({&feedbackOn_});
    for (std::size_t i = 0; i < feedbackLamps_.size(); ++i) {
        // Two rows of six, 25 pixels apart. Index 7, for example, falls in column 1 of the lower
        // row, at x = 244 + 25 = 269 and y = 521.
        const int column = static_cast<int>(i % 6);
        const int y = i < 6 ? 498 : 521;
        feedbackLamps_[i].Create(this, images_.redLamp, 244 + 25 * column, y, kControlLayer,
                                 BandId(kIdFirstFeedbackLamp, i));
        Register({&feedbackLamps_[i]});
    }
    filtersClear_.Create(this, images_.pushButton, 206, 521, kControlLayer, kIdFiltersClear);

    TextLabelStyle releaseStyle;
    releaseStyle.faceName = "Sans";
    releaseStyle.pointSize = 13;
    releaseStyle.spare = 3;
    releaseStyle.charExtra = 0;
    releaseStyle.format = kTextCentre | kTextVCentre | kTextSingleLine;
    releaseStyle.background = kNoColour;
    releaseStyle.textColour = Rgb(0, 0, 0);
    releaseStyle.spareColour = kNoColour;
    releaseTime_.Create(this, place::kReleaseTime, kControlLayer, releaseStyle, kIdReleaseTime);
    Register({&filtersClear_, &releaseTime_});

    // A small display in the LCD green of the GROUP and NAME fields, between
    // MUTE and GROUP.
    TextLabelStyle setStyle;
    setStyle.faceName = "Verdana13A";
    setStyle.pointSize = 13;
    setStyle.format = kTextCentre | kTextVCentre | kTextSingleLine;
    setStyle.background = Rgb(141, 183, 115);
    setStyle.textColour = Rgb(0, 0, 0);
    // This label is not passed to Register, so lookups by ID do not serve it. AttachControls adds
    // it by its address, and ShowCompareSet and InitControls write to the member directly.
    compareSet_.Create(this, {172, 573, 212, 589}, kControlLayer, setStyle, kIdCompareSet);
}

void CEditPanel::ShowCompareSet(bool setB)
{
    const std::string text = setB ? "SET B" : "SET A";
    // The label is written only when its text differs, so the caller may repeat the call for the
    // set already shown without giving the label anything to do.
    if (compareSet_.GetText() != text)
        compareSet_.SetText(text);
}

// An ID without a control is passed over. The ranges do not touch the value on purpose, so a
// caller that needs a certain start value sets it afterwards.
void CEditPanel::SetRange(int id, float minimum, float maximum)
{
    CControl* c = Control(id);
    if (c == nullptr)
        return;
    c->SetMinimum(minimum);
    c->SetMaximum(maximum);
}

// Every accepted value raises its notice, so the main window's handlers
// already follow here: the order is part of the page's behaviour.
void CEditPanel::InitControls()
{
    // The number holder keeps the field's own range: a minimum of 1 would
    // turn loudspeaker 0's number into 1 at the next store.
    SetRange(kIdNumber, 0.0f, 16.0f);
    SetRange(kIdGroupDisplay, 0.0f, 16.0f);
    // Here and in the pairs below, the range goes in before the value. A control clamps what it is
    // given, so a start value set first would be measured against the old limits.
    SetRangeOf(ParameterId::Group);
    SetControlValue(kIdGroup, 0.0f);

    name_.SetStyle(CTextEdit::kUseEditColour);

    SetRangeOf(ParameterId::Level);
    SetControlValue(kIdEqBypass, 0.0f);
    for (int k = 0; k < kBands; ++k)
        SetControlValue(kIdFirstBandOn + k, 1.0f);

    SetRangesOfBandTypes();

    SetRangeOf(ParameterId::BandGain);
    SetRangeOf(ParameterId::BandFreq);
    SetRangeOf(ParameterId::BandQ);

    SetRangeOf(ParameterId::CompThreshold);
    SetControlValue(kIdThreshold, 0.0f);
    SetRangeOf(ParameterId::CompMode);
    SetControlValue(kIdCompMode, 2.0f);
    SetRangeOf(ParameterId::LoudnessMode);
    SetControlValue(kIdLoudnessMode, 1.0f);

    SetControlValue(kIdXoverType, 7.0f);
    SetRangeOf(ParameterId::XoverFreq);
    SetControlValue(kIdXoverFreq, 0.0f);

    // 820 is only the width to start with, for the control and its display alike. ShowDelayUnit
    // replaces both maxima with the one that belongs to the chosen unit.
    SetRange(kIdDelay, 0.0f, 820.0f);
    SetRange(kIdDelayDisplay, 0.0f, 820.0f);
    SetRangeOf(ParameterId::DelayUnit);
    SetControlValue(kIdDelayUnit, 1.0f);

    releaseTime_.SetText("INF");
    compareSet_.SetText("SET A");
}

void CEditPanel::AttachControls()
{
    // The child list follows kAttachOrder, not the order of creation or of the IDs. A new
    // registered control needs an entry there as well, or it exists without ever becoming a child
    // of the page.
    for (const int id : kAttachOrder) {
        // Only the logo's result is kept, because only the logo can be taken off again. logoShown_
        // tells SetLogoImage and RemoveLogo whether there is an area to repaint.
        const bool added = AddChild(Control(id));
        if (id == kIdLogo)
            logoShown_ = added;
    }
    AddChild(&compareSet_);
}

// ---------------------------------------------------------------- logo

void CEditPanel::SetLogoImage(CSkinImage* image)
{
    // The picture goes into images_ for a Create still to come and into logo_ for a control that
    // already exists, so the call works on either side of CreateControls.
    images_.logo = image;
    logo_.SetImage(image);
    if (logoShown_)
        InvalidateChildRect(kLogoRect);
}

void CEditPanel::RemoveLogo()
{
    // A second call does nothing. Removal takes the logo off the child list only: the control
    // stays a member and keeps its place in the ID table.
    if (!logoShown_)
        return;
    RemoveChild(&logo_);
    logoShown_ = false;
    InvalidateChildRect(kLogoRect);
}

// ---------------------------------------------------------------- access

CControl* CEditPanel::Control(int id) const
{
    // Negative IDs have to be turned away before the cast, since -1 would become a huge index.
    // Callers must be ready for a null result.
    if (id < 0 || id >= kIdCount)
        return nullptr;
    return byId_[static_cast<std::size_t>(id)];
}

CLamp* CEditPanel::Lamp(int id) const
{
    // The result is null for a control of another kind as well as for a missing one, so callers
    // need a single check for both.
    return dynamic_cast<CLamp*>(Control(id));
}

void CEditPanel::SetControlValue(int id, float value)
{
    if (CControl* c = Control(id))
        c->SetValue(value);
}

float CEditPanel::ControlValue(int id) const
{
    // A missing control reads as 0, and a caller cannot tell that from a control standing at 0.
    // StoredPreset, for one, takes it as a key that is not lit.
    const CControl* c = Control(id);
    return c != nullptr ? c->GetValue() : 0.0f;
}

std::uint8_t CEditPanel::Byte(int id) const
{
    // Values are clamped to their control's small range, so the cast is safe.
    return static_cast<std::uint8_t>(static_cast<int>(ControlValue(id)));
}

void CEditPanel::RepaintAll()
{
    InvalidateChildRect({0, 0, GetWidth(), GetHeight()});
}

// ---------------------------------------------------------------- transfers

void CEditPanel::SetRangeOf(ParameterId parameter)
{
    // The control spans the record's range as the control shows it.
    const ParameterDescription& p = Describe(parameter);
    // Some conversions depend on other settings, as the delay does on its unit, so a record has to
    // be supplied; the default one serves here.
    const LoudspeakerSettings s = LoudspeakerSettings::Default();
    const int a = p.toControl(p.minimum, s);
    // A conversion may run backwards, so the two ends are sorted before use. If a record range of
    // 0 to 120 were shown as 120 to 0, a would be 120 and b would be 0, and the control would
    // still span 0 to 120.
    const int b = p.toControl(p.maximum, s);
    for (int k = 0; k < p.bands; ++k)
        SetRange(ControlOfParameter(parameter, k), static_cast<float>(std::min(a, b)),
                 static_cast<float>(std::max(a, b)));
}

void CEditPanel::SetRangesOfBandTypes()
{
    // A band with a choice of types has its selector on the page, spanning
    // what its description offers and standing at the default record's type.
    // The hidden holder of a band with one type keeps the picture's whole
    // range: it carries whatever type a record brings, as the graph shows it.
    const ParameterDescription& type = Describe(ParameterId::BandType);
    const LoudspeakerData defaults{};
    for (int k = 0; k < kBands; ++k) {
        const ValueRange offered = type.Range(k, defaults);
        if (offered.minimum == offered.maximum)
            continue;
        const int id = ControlOfParameter(ParameterId::BandType, k);
        SetRange(id, static_cast<float>(offered.minimum), static_cast<float>(offered.maximum));
        // This follows SetRange, so the default type is held to the types this band offers and not
        // to the selector's earlier limits.
        SetControlValue(id, static_cast<float>(defaults.settings.band[static_cast<std::size_t>(k)].type));
    }
}

// Lights one lamp of a group and puts out the others. A lit index outside 0 to 2 matches none of
// them, which leaves the whole group dark.
void CEditPanel::SwitchLamps(int firstLamp, int lit)
{
    for (int j = 0; j < kModeLamps; ++j) {
        CLamp* lamp = Lamp(firstLamp + j);
        if (lamp == nullptr)
            continue;
        if (j == lit)
            lamp->SwitchOn();
        else
            lamp->SwitchOff();
    }
}

// Takes type, gain, frequency and Q from the controls, not from a record, so the controls must
// hold the new values before the call. The graph gets the settings first, then computes the
// response from them, then repaints. Whether the band is switched on is not passed here;
// FollowControl does that.
void CEditPanel::ShowBand(int band)
{
    const auto k = static_cast<std::uint8_t>(band);
    const auto at = static_cast<std::size_t>(band);
    eqGraph_.SetBand(k, Byte(BandId(kIdFirstBandType, at)), Byte(BandId(kIdFirstBandGain, at)),
                     Byte(BandId(kIdFirstBandFreq, at)), Byte(BandId(kIdFirstBandQ, at)));
    eqGraph_.ComputeBandResponse(k);
    eqGraph_.Invalidate();
}

// Ends the loading state and designs each marked band once, clearing its mark in the same step.
// Type, gain, frequency and Q would otherwise each trigger a design: with six bands that is up to
// 24 computations where 6 are enough.
void CEditPanel::DesignMarkedBands()
{
    loadingBands_ = false;
    for (int k = 0; k < kBands; ++k) {
        if (std::exchange(bandMarked_.at(static_cast<std::size_t>(k)), false))
            ShowBand(k);
    }
}

// The curve depends on threshold and mode together, so a change of either comes here and both are
// read afresh from their controls.
void CEditPanel::ShowCompressorCurve()
{
    CCompressorGraph& curve = CompressorGraph();
    curve.SetCurve(ControlValue(kIdThreshold), CompressorRatio(static_cast<int>(ControlValue(kIdCompMode))));
    curve.Invalidate();
}

void CEditPanel::ShowDelayUnit(const LoudspeakerData* current)
{
    const int unit = static_cast<int>(ControlValue(kIdDelayUnit));
    SwitchLamps(kIdFirstDelayUnitLamp, unit);
    const auto maximum = static_cast<float>(DelayMaxShown(unit));
    CControl* delay = Control(kIdDelay);
    CControl* display = Control(kIdDelayDisplay);
    if (delay == nullptr || display == nullptr)
        return;
    // The maximum has to change before the value. On a move to a unit with larger numbers, the
    // converted delay would otherwise be cut off at the old unit's limit. Without a current record
    // only the lamps and the limits change.
    delay->SetMaximum(maximum);
    display->SetMaximum(maximum);
    // The stored samples keep the physical delay; only the shown unit changes.
    if (current != nullptr)
        delay->UpdateValue(static_cast<float>(DelayShownFromStored(current->settings.delay, unit)));
}

void CEditPanel::FollowControl(int id, const LoudspeakerData* current)
{
    const auto inRun = [id](int first, int count) { return id >= first && id < first + count; };
    const int bands = static_cast<int>(kBands);
    if (inRun(kIdFirstBandOn, bands)) {
        // Switching a band on or off leaves its computed response alone, so the graph only needs
        // the new flag and a repaint, with no new design.
        eqGraph_.SetBandEnabled(static_cast<std::uint8_t>(id - kIdFirstBandOn), static_cast<int>(ControlValue(id)));
        eqGraph_.Invalidate();
        return;
    }
    // Type, gain, frequency and Q of the six bands lie in one run of IDs.
    if (inRun(kIdFirstBandType, 4 * bands)) {
        // The families follow one another without a gap, so the remainder is the band whichever of
        // the four values changed. With six bands, offset 8 gives 8 % 6 = 2: the third band, in
        // the second family. A control placed between the families would break this.
        const int band = (id - kIdFirstBandType) % bands;
        // While a record is loading, the other values of the band may still belong to the previous
        // loudspeaker. The band is only marked, and DesignMarkedBands computes it when all of them
        // are in.
        if (loadingBands_)
            bandMarked_.at(static_cast<std::size_t>(band)) = true;
        else
            ShowBand(band);
        return;
    }
    const int v = static_cast<int>(ControlValue(id));
    switch (id) {
    case kIdThreshold:
        ShowCompressorCurve();
        break;
    case kIdCompMode:
        // Compressor modes count from 1 and loudness modes from 0. The start values 2 and 1
        // therefore both light the lamp at index 1, and a compressor mode of 0 would light none.
        SwitchLamps(kIdFirstCompModeLamp, v - 1);
        ShowCompressorCurve();
        break;
    case kIdLoudnessMode:
        SwitchLamps(kIdFirstLoudnessLamp, v);
        break;
    case kIdDelay:
        if (CControl* display = Control(kIdDelayDisplay))
            display->SetValue(ControlValue(id));
        break;
    case kIdDelayUnit:
        ShowDelayUnit(current);
        break;
    case kIdReleaseTime:
        ReleaseTimeLabel().SetText(ReleaseTimeText(v));
        break;
    default:
        break;
    }
}

void CEditPanel::ShowParameter(ParameterId parameter, const LoudspeakerData& data, int band)
{
    const ParameterDescription& p = Describe(parameter);
    // The record's value is converted with the record's own settings, so a delay comes out in the
    // unit stored with it. ShowParameterOf differs here: it converts to the unit the page is
    // showing.
    const int record = p.read(data, static_cast<std::size_t>(band));
    SetControlValue(ControlOfParameter(parameter, band), static_cast<float>(p.toControl(record, data.settings)));
}

void CEditPanel::LoadLoudspeaker(const LoudspeakerData& data)
{
    using P = ParameterId;
    // In this order: each value raises its notice, and the handlers of the
    // later ones read the earlier (the delay its unit).
    for (const P p : {P::CompOn, P::CompThreshold, P::CompMode, P::EqBypass})
        ShowParameter(p, data);
    // From here until DesignMarkedBands, notices from the band controls only leave marks. The two
    // belong together: if the second call were left out, the flag would stay set and later edits
    // of a band would no longer reach the graph.
    loadingBands_ = true;
    for (int k = 0; k < static_cast<int>(kBands); ++k) {
        for (const P p : {P::BandOn, P::BandType, P::BandGain, P::BandFreq, P::BandQ})
            ShowParameter(p, data, k);
    }
    DesignMarkedBands();
    for (const P p : {P::DelayUnit, P::Delay, P::LoudnessMode, P::XoverFreq, P::XoverType, P::Level, P::ReleaseTime})
        ShowParameter(p, data);

    const LoudspeakerInfo& info = data.info;
    name_.SetText(info.Name());

    // The holder's range starts at 0, so number 0 comes through unchanged and ReadShown gets the
    // same number back.
    SetControlValue(kIdNumber, info.number);
    for (const P p : {P::Group, P::HighPassOn, P::LoudnessOn, P::FeedbackOn})
        ShowParameter(p, data);
    // All three preset buttons follow the record, so that the page never
    // shows another loudspeaker's MONITOR or SIDE next to this one's USER.
    SetControlValue(kIdUser, Flag(info.preset == kPresetUser));
    SetControlValue(kIdMonitor, Flag(info.preset == kPresetMonitor));
    SetControlValue(kIdSide, Flag(info.preset == kPresetSide));
    // Both keys are derived from the one mode value, so a record lights at most one of them, and
    // any other mode puts both out.
    SetControlValue(kIdSolo, Flag(data.mode == kModeSoloed));
    SetControlValue(kIdMute, Flag(data.mode == kModeMuted));
}

void CEditPanel::ShowParameterOf(ParameterId parameter, int band, const LoudspeakerData& data)
{
    if (parameter == ParameterId::Preset) {
        const std::uint8_t preset = data.info.preset;
        // All three keys are written, not just the chosen one, so the key lit before goes out. The
        // FACTORY code matches none of them and leaves all three dark.
        for (const auto& [id, code] : {std::pair{kIdUser, kPresetUser}, std::pair{kIdMonitor, kPresetMonitor},
                                       std::pair{kIdSide, kPresetSide}}) {
            if (CControl* key = Control(id))
                key->UpdateValue(Flag(preset == code));
        }
        return;
    }
    CControl* control = Control(ControlOfParameter(parameter, band));
    if (control == nullptr)
        return;
    const ParameterDescription& p = Describe(parameter);
    // The delay is shown in the unit the page shows.
    LoudspeakerSettings shownIn = data.settings;
    // This changes a local copy, so the caller's record keeps its own unit. Without it, a delay
    // stored under another unit would be put on the page as a number in the wrong unit.
    shownIn.delayUnit = Byte(kIdDelayUnit);
    const int shown = p.toControl(p.read(data, static_cast<std::size_t>(band)), shownIn);
    // A control between two steps (a drag) already stands for the value.
    if (static_cast<int>(control->GetValue()) == shown)
        return;
    // The comparison above drops the fraction: a knob dragged to 12.7 counts as 12 and is left
    // where it is if 12 is to be shown, but moves if 13 is.
    control->UpdateValue(static_cast<float>(shown));
}

void CEditPanel::ReadShown(LoudspeakerData& data) const
{
    for (const ParameterControl& c : ParameterControls()) {
        const ParameterDescription& p = Describe(c.parameter);
        // The delay keeps its samples unless the shown value moved (below);
        // the preset is the lit one of three keys.
        if (c.parameter == ParameterId::Delay || c.parameter == ParameterId::Preset)
            continue;
        for (int k = 0; k < p.bands; ++k) {
            // The cast drops the fraction of a control caught between two steps, so the record
            // gets the whole step that ShowParameterOf also compares with. The controls of a
            // parameter lie in a row from firstControl, one for each band.
            const int control = static_cast<int>(ControlValue(c.firstControl + k));
            p.write(data, static_cast<std::size_t>(k), p.toRecord(control, data.settings));
        }
    }
    LoudspeakerSettings& s = data.settings;
    // A shown value that still stands for the stored samples keeps them: a
    // round trip through a coarser unit would otherwise move the delay
    // (720 ms seen in metres would come back as 34582 samples).
    const int shown = static_cast<int>(ControlValue(kIdDelay));
    // The loop above has already written the unit, so the stored samples are compared in the unit
    // now on the page. If the samples still give the shown number, they are left exactly as they
    // were.
    if (shown != DelayShownFromStored(s.delay, s.delayUnit)) {
        // Adding 0.5 before cutting rounds to the nearest sample: 100.4 becomes 100 and 100.6
        // becomes 101. The clamp has to come before the cast, because converting a double that
        // does not fit 16 bits is undefined.
        const double samples = std::trunc(static_cast<double>(shown) * SamplesPerShownUnit(s.delayUnit) + 0.5);
        s.delay = static_cast<std::uint16_t>(std::clamp(samples, 0.0, 65535.0));
    }

    LoudspeakerInfo& info = data.info;
    info.SetName(name_.GetText());
    info.number = Byte(kIdNumber);
    info.muted = Byte(kIdMute);
    info.preset = StoredPreset();
}

// The lit preset button's code; none lit is FACTORY.
std::uint8_t CEditPanel::StoredPreset() const
{
    // The order of the tests decides if more than one key should be lit: USER wins over MONITOR,
    // and MONITOR over SIDE.
    if (ControlValue(kIdUser) != 0.0f)
        return kPresetUser;
    if (ControlValue(kIdMonitor) != 0.0f)
        return kPresetMonitor;
    if (ControlValue(kIdSide) != 0.0f)
        return kPresetSide;
    return kPresetFactory;
}

// ---------------------------------------------------------------- device reports

void CEditPanel::UpdateMeter(std::uint8_t level, std::uint8_t compLow, std::uint8_t compHigh)
{
    // Decay first, then take the new level: a steady level holds exactly.
    peakHold_ = static_cast<float>(kPeakDecay * static_cast<double>(peakHold_));
    // The hold keeps 0.6 of itself at each reply unless the new level is higher. From 100 with
    // silence after it, it goes to 60, 36 and 21.6, which lights five lamps, then four, four and
    // three.
    if (static_cast<float>(level) > peakHold_)
        peakHold_ = static_cast<float>(level);
    const int held = static_cast<int>(peakHold_);
    for (std::size_t i = 0; i < kMeterLamps; ++i)
        meter_[i].UpdateValue(Flag(held >= kMeterThreshold[i]));
    // Entries 6 and 7 follow the six level lamps and show COMP L and COMP H. They take the byte of
    // this reply alone, with no hold: 65 lights the lamp and 66 does not.
    meter_[6].UpdateValue(Flag(compLow < kCompressorActiveBelow));
    meter_[7].UpdateValue(Flag(compHigh < kCompressorActiveBelow));
}

void CEditPanel::UpdateFeedbackLamps(std::uint16_t mask)
{
    if (mask == feedbackMask_)
        return;
    // Only lamps whose bit differs from the last mask are switched. Going from 0x003 to 0x006
    // gives 0x005: lamp 0 goes out, lamp 2 lights and lamp 1 is not touched.
    const unsigned changed = static_cast<unsigned>(mask ^ feedbackMask_) & kFeedbackBits;
    for (std::size_t i = 0; i < kFeedbackLamps; ++i) {
        const unsigned bit = 1u << i;
        if ((changed & bit) == 0)
            continue;
        if ((mask & bit) != 0)
            feedbackLamps_[i].SwitchOn();
        else
            feedbackLamps_[i].SwitchOff();
    }
    // The stored mask has to agree with what the lamps show. A lamp switched from elsewhere would
    // keep that state until its own bit changes again.
    feedbackMask_ = mask;
}

std::uint8_t CEditPanel::NextReleaseTime(std::uint8_t v)
{
    // The leading :: selects the free function. Without it the name would find this method again,
    // and the call would never end.
    return static_cast<std::uint8_t>(::NextReleaseTime(v));
}
