#pragma once

#include "base/Geometry.h"

#include <array>

// Every skin picture of the program and the places the pictures and the
// pages share. Nothing here draws or loads anything: trx-skingen draws each
// picture to exactly the size written here (and stops the build when one
// comes out otherwise), the main window and the pages load the pictures by
// these entries, and the wells, scales and captions drawn into a page's
// background are placed from the same positions as the controls that stand
// on them.
//
// To add a picture: give it an entry below and list it in kPictures, draw it
// in tools/skingen (registered with the entry), and load it where it is shown
// with CSkinImage::Load(skin::kTheEntry).

namespace skin {

struct Picture {
    int id;         // the picture's resource number
    int frameWidth; // one frame
    int frameHeight;
    int columns; // frames across
    int rows;    // frames down
    bool keyed;  // drawn over the key colour in its top-left pixel, which is left out
    const char* title;

    constexpr int Width() const { return frameWidth * columns; }
    constexpr int Height() const { return frameHeight * rows; }
    constexpr int Frames() const { return columns * rows; }
};

// ---- backgrounds and the logo --------------------------------------------------

inline constexpr Picture kEditBackground{136, 700, 620, 1, 1, false, "Edit panel background"};
inline constexpr Picture kSystemBackground{168, 230, 620, 1, 1, false, "System panel background"};
inline constexpr Picture kDeviceListBackground{298, 700, 620, 1, 1, false, "Device list background"};
inline constexpr Picture kInfoBackground{332, 720, 620, 1, 1, false, "Information page background"};
inline constexpr Picture kLogo{251, 390, 104, 1, 1, true, "Start-up logo"};

// ---- the controls' pictures ----------------------------------------------------

inline constexpr Picture kKnob{130, 23, 23, 8, 8, true, "Knob, 64 positions"};
inline constexpr Picture kGreenLamp{317, 17, 17, 2, 1, true, "Green lamp off, on"};
inline constexpr Picture kRedLamp{318, 17, 17, 2, 1, true, "Red lamp off, on"};
inline constexpr Picture kYellowLamp{319, 17, 17, 2, 1, true, "Yellow lamp off, on"};
inline constexpr Picture kVerticalThumb{309, 18, 23, 1, 1, true, "Vertical fader thumb"};
inline constexpr Picture kHorizontalThumb{310, 23, 18, 1, 1, true, "Horizontal fader thumb"};
inline constexpr Picture kBandMarkers{235, 14, 14, 6, 1, true, "EQ band markers 1-6"};
inline constexpr Picture kPushButton{141, 25, 19, 2, 1, true, "Push button up, down"};
inline constexpr Picture kToggleButton{234, 28, 21, 3, 1, true, "ON button off, on, pressed"};
inline constexpr Picture kBypassButton{239, 30, 16, 3, 1, true, "EQ BYPASS off, on, pressed"};
inline constexpr Picture kEqTypes{
    255, 36, 18, 5, 1, true, "EQ types: low cut, low shelf, parametric, high shelf, high cut"};
inline constexpr Picture kSpinButton{311, 46, 20, 5, 1, true, "Spin button: idle, -, +, - at min, + at max"};
inline constexpr Picture kMuteKey{243, 37, 20, 3, 1, true, "MUTE off, on, pressed"};
inline constexpr Picture kSoloKey{242, 37, 20, 3, 1, true, "SOLO off, on, pressed"};
inline constexpr Picture kSmallKey{271, 22, 13, 2, 1, true, "Small key up, down"};
inline constexpr Picture kRoundKey{270, 13, 13, 2, 1, true, "Small round key up, down"};

// ---- the system panel's pictures -----------------------------------------------

inline constexpr Picture kSaveKey{169, 83, 21, 3, 1, true, "SAVE button (off, on, pressed)"};
inline constexpr Picture kLoadKey{171, 83, 21, 3, 1, true, "LOAD button (off, on, pressed)"};
inline constexpr Picture kScanKey{262, 85, 23, 3, 1, true, "SCAN button (off, on, pressed)"};
inline constexpr Picture kResetKey{264, 46, 19, 2, 1, true, "RESET button (normal, pressed)"};
inline constexpr Picture kPasteKey{228, 46, 19, 2, 1, true, "PASTE button (normal, pressed)"};
inline constexpr Picture kCopyKey{229, 46, 19, 2, 1, true, "COPY button (normal, pressed)"};
inline constexpr Picture kImportKey{246, 46, 19, 2, 1, true, "IMPORT button (normal, pressed)"};
inline constexpr Picture kExportKey{245, 46, 19, 2, 1, true, "EXPORT button (normal, pressed)"};
inline constexpr Picture kStoreKey{249, 46, 19, 3, 1, true, "STORE button (off, on, pressed)"};
inline constexpr Picture kLinkKey{288, 46, 19, 3, 1, true, "LINK button (off, on, pressed)"};
inline constexpr Picture kPageSelector{315, 132, 41, 3, 1, true, "Page selector (unselected, held, selected)"};
inline constexpr Picture kBadge{241, 10, 9, 2, 1, true, "Mute and solo badge"};
// The loudspeaker icons by cabinet: normal, current, linked.
inline constexpr Picture kIconCompactTop{
    321, 49, 64, 3, 1, true, "Loudspeaker icon, compact top (normal, current, linked)"};
inline constexpr Picture kIcon12Top{325, 49, 64, 3, 1, true, "Loudspeaker icon, 12-inch top (normal, current, linked)"};
inline constexpr Picture kIcon15Top{326, 49, 64, 3, 1, true, "Loudspeaker icon, 15-inch top (normal, current, linked)"};
inline constexpr Picture kIcon12Sub{327, 49, 64, 3, 1, true, "Loudspeaker icon, 12-inch sub (normal, current, linked)"};
inline constexpr Picture kIcon15Sub{328, 49, 64, 3, 1, true, "Loudspeaker icon, 15-inch sub (normal, current, linked)"};
inline constexpr Picture kIcon18Sub{329, 49, 64, 3, 1, true, "Loudspeaker icon, 18-inch sub (normal, current, linked)"};
inline constexpr Picture kIconDouble18Sub{
    320, 49, 64, 3, 1, true, "Loudspeaker icon, double 18-inch sub (normal, current, linked)"};
// Drawn for the panel's family of keys but shown by no page.
inline constexpr Picture kMenuKey{330, 46, 19, 2, 1, true, "MENU button (normal, pressed)"};
inline constexpr Picture kSetupKey{276, 68, 21, 3, 1, true, "SETUP button (off, on, pressed)"};
inline constexpr Picture kLeftArrowKey{265, 29, 12, 2, 1, true, "Left arrow key (normal, pressed)"};
inline constexpr Picture kRightArrowKey{266, 29, 12, 2, 1, true, "Right arrow key (normal, pressed)"};
inline constexpr Picture kDisplayBoard{281, 155, 210, 1, 1, true, "Display board"};

// ---- the device list's pictures ------------------------------------------------

inline constexpr Picture kRowStrip{301, 670, 29, 2, 1, true, "Device list row (normal, selected)"};
inline constexpr Picture kRowMuteKey{300, 37, 20, 3, 1, true, "Row MUTE key (off, on, pressed)"};
inline constexpr Picture kRowSoloKey{299, 37, 20, 3, 1, true, "Row SOLO key (off, on, pressed)"};
inline constexpr Picture kRowLampDark{304, 36, 15, 1, 1, true, "Row lamp, dark"};
inline constexpr Picture kRowLamps{322, 36, 15, 3, 1, true, "Row lamp (green, yellow, red)"};

// Every picture the program has, each once.
inline constexpr std::array<const Picture*, 50> kPictures{{
    &kEditBackground,
    &kSystemBackground,
    &kDeviceListBackground,
    &kInfoBackground,
    &kLogo,
    &kKnob,
    &kGreenLamp,
    &kRedLamp,
    &kYellowLamp,
    &kVerticalThumb,
    &kHorizontalThumb,
    &kBandMarkers,
    &kPushButton,
    &kToggleButton,
    &kBypassButton,
    &kEqTypes,
    &kSpinButton,
    &kMuteKey,
    &kSoloKey,
    &kSmallKey,
    &kRoundKey,
    &kSaveKey,
    &kLoadKey,
    &kScanKey,
    &kResetKey,
    &kPasteKey,
    &kCopyKey,
    &kImportKey,
    &kExportKey,
    &kStoreKey,
    &kLinkKey,
    &kPageSelector,
    &kBadge,
    &kIconCompactTop,
    &kIcon12Top,
    &kIcon15Top,
    &kIcon12Sub,
    &kIcon15Sub,
    &kIcon18Sub,
    &kIconDouble18Sub,
    &kMenuKey,
    &kSetupKey,
    &kLeftArrowKey,
    &kRightArrowKey,
    &kDisplayBoard,
    &kRowStrip,
    &kRowMuteKey,
    &kRowSoloKey,
    &kRowLampDark,
    &kRowLamps,
}};

// The entry of picture `id`, or nullptr.
constexpr const Picture* FindPicture(int id)
{
    for (const Picture* picture : kPictures) {
        if (picture->id == id)
            return picture;
    }
    return nullptr;
}

// A picture of `picture`'s frame size standing at `at`.
constexpr Rect FrameAt(const Picture& picture, Point at)
{
    return Rect::FromSize(at.x, at.y, picture.frameWidth, picture.frameHeight);
}

// ---- the window (client coordinates) -------------------------------------------

inline constexpr Rect kSystemPanelRect{15, 40, 245, 660};
// The edit page and the device list; the information page is wider.
inline constexpr Rect kPageRect{245, 40, 945, 660};
inline constexpr Rect kInfoPageRect{245, 40, 965, 660};

static_assert(kSystemPanelRect.Width() == kSystemBackground.Width() &&
              kSystemPanelRect.Height() == kSystemBackground.Height());
static_assert(kPageRect.Width() == kEditBackground.Width() && kPageRect.Height() == kEditBackground.Height());
static_assert(kPageRect.Width() == kDeviceListBackground.Width() &&
              kPageRect.Height() == kDeviceListBackground.Height());
static_assert(kInfoPageRect.Width() == kInfoBackground.Width() && kInfoPageRect.Height() == kInfoBackground.Height());

// ---- the edit page (panel coordinates) -----------------------------------------

namespace edit {

inline constexpr Rect kEqGraph{55, 30, 578, 175};
inline constexpr Rect kCompGraph{505, 232, 578, 305};

// Band 1's controls; band k stands kBandPitch * k to the right.
inline constexpr int kBands = 6;
inline constexpr int kBandPitch = 55;
inline constexpr Point kBandOn{84, 200};
inline constexpr Point kBandType{69, 225};
inline constexpr Point kBandQ{76, 257};
inline constexpr Point kBandFreq{76, 305};
inline constexpr Rect kBandGain{80, 343, 98, 462};

constexpr Point OfBand(Point band1, int k)
{
    return {band1.x + kBandPitch * k, band1.y};
}
constexpr Rect OfBand(Rect band1, int k)
{
    return band1.Offset(kBandPitch * k, 0);
}

// The meter's lamps in one column, top edges from the bottom up: -30, -24,
// -18, -12 and -6 dB, CLIP, then COMP L and COMP H.
inline constexpr int kMeterLampX = 651;
inline constexpr std::array<int, 8> kMeterLampY{167, 150, 133, 116, 99, 82, 60, 43};

// A mode or unit key and the three lamps it steps, in one row.
inline constexpr int kModeKeyX = 478;
inline constexpr std::array<int, 3> kModeLampX{519, 544, 569};
inline constexpr int kCompModeY = 349;
inline constexpr int kLoudnessModeY = 425;
inline constexpr int kDelayUnitY = 521;

inline constexpr Point kXoverFreq{76, 508};
inline constexpr Rect kThreshold{519, 326, 590, 344};
inline constexpr Rect kLevel{641, 223, 659, 462};

// Backlit windows the displays' digits and texts stand in.
inline constexpr Rect kReleaseTime{209, 499, 237, 512};
inline constexpr Rect kDelayDisplay{538, 500, 566, 511};
inline constexpr Rect kGroupDisplay{340, 574, 359, 587};

} // namespace edit

// ---- the system panel (panel coordinates) --------------------------------------

namespace systempanel {

inline constexpr Point kLoad{26, 30};
inline constexpr Point kSave{107, 30};
inline constexpr Point kScan{24, 113};
inline constexpr Point kPageSelector{26, 145};
inline constexpr Rect kStatusLine1{33, 67, 194, 80};
inline constexpr Rect kStatusLine2{33, 85, 194, 98};

// The two rows of small keys: IMPORT, EXPORT, STORE and LINK above the
// icons, COPY, PASTE and RESET below them.
inline constexpr std::array<int, 4> kKeyColumnX{27, 71, 115, 159};
inline constexpr int kPresetRowY = 209;
inline constexpr int kSettingsRowY = 528;

// The icon grid: four by four, one icon frame apart.
inline constexpr Point kIconGrid{25, 236};
inline constexpr int kIconColumns = 4;
// Where a muted or soloed loudspeaker's badge stands on its icon.
inline constexpr Point kBadgeOnIcon{14, 51};

} // namespace systempanel

// ---- the device list (panel coordinates) ---------------------------------------

namespace devicelist {

// Row i's strip stands at kFirstRow moved down kRowPitch * i; its keys and
// lamps, in row coordinates:
inline constexpr Point kFirstRow{15, 77};
inline constexpr int kRowPitch = 30;
inline constexpr Point kSolo{306, 5};
inline constexpr Point kMute{354, 5};
inline constexpr Point kTemperature{404, 7};
inline constexpr Point kProtection{456, 7};

} // namespace devicelist

} // namespace skin
