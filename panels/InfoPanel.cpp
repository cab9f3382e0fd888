/*
 * Fills the five labels of the information page, either with the data sheet's fixed texts or with
 * the values of a current loudspeaker. One table gives rectangle, point size and fixed text by
 * row, and the same row number picks the label. The page starts from the fixed texts through
 * InitControls.
 */
#include "panels/InfoPanel.h"

#include "model/ValueTables.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct LabelPlace {
    Rect rect;
    int pointSize;
    const char* text;
};

// Entries stand in the order of the Row enum, since a row number picks both the label and its
// entry here.
constexpr LabelPlace kLabels[] = {
    {{246, 80, 282, 93}, 13, "3"},           {{246, 99, 282, 111}, 12, "10"},    {{246, 118, 282, 130}, 12, "OSTRA"},
    {{246, 137, 306, 149}, 12, "T:MARLO12"}, {{246, 156, 282, 168}, 12, "1.00"},
};

constexpr int kLayer = 50;

} // namespace

void CInfoPanel::CreateControls()
{
    TextLabelStyle style;
    style.faceName = "Verdana12";
    style.spare = 2;
    style.charExtra = 0;
    style.format = kTextLeft | kTextVCentre | kTextSingleLine;
    style.background = kNoColour;
    style.textColour = Rgb(0, 0, 0);
    style.spareColour = Rgb(10, 10, 100);
    for (int row = 0; row < kRowCount; ++row) {
        const LabelPlace& place = kLabels[row];
        style.pointSize = place.pointSize;
        // The last row, 4, gets ID 1153 + 4 = 1157, which is kIdLast.
        Label(row).Create(this, place.rect, kLayer, style, kIdFirst + row);
    }
}

void CInfoPanel::InitControls()
{
    ShowDataSheet();
}

void CInfoPanel::AttachControls()
{
    for (CTextLabel& label : labels_)
        AddChild(&label);
}

void CInfoPanel::ShowDataSheet()
{
    for (int row = 0; row < kRowCount; ++row) {
        // Setting a text only when it differs leaves unchanged labels alone on repeated calls.
        if (Label(row).GetText() != kLabels[row].text)
            Label(row).SetText(kLabels[row].text);
    }
}

void CInfoPanel::ShowLoudspeaker(int device, int group, int model, const std::array<std::uint8_t, 4>& version)
{
    const std::string name = ModelName(model);
    // In Row order again. FAMILY, and a model without a name, keep the data sheet's text.
    const std::string texts[] = {std::to_string(device), std::to_string(group), kLabels[kRowFamily].text,
                                 name.empty() ? std::string(kLabels[kRowModel].text) : std::string(name),
                                 ReleaseText(version)};
    for (int row = 0; row < kRowCount; ++row) {
        if (Label(row).GetText() != texts[row])
            Label(row).SetText(texts[row]);
    }
}

std::string CInfoPanel::ReleaseText(const std::array<std::uint8_t, 4>& version)
{
    return ShownReleaseText(version);
}
