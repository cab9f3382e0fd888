#pragma once

#include "ui/Panel.h"
#include "ui/TextLabel.h"

#include <array>
#include <cstdint>
#include <string>

// The information page: the data sheet of the loudspeaker model, artwork of
// its background, with the five values of its device table as labels. ID,
// GROUP, MODEL and RELEASE describe the current loudspeaker; FAMILY is the
// data sheet's own.
class CInfoPanel : public CPanel {
public:
    static constexpr int kIdFirst = 1153;
    static constexpr int kIdLast = 1157;
    enum Row : int { kRowId, kRowGroup, kRowFamily, kRowModel, kRowRelease, kRowCount };

    void CreateControls() override;
    void InitControls() override;
    void AttachControls() override;

    // The current loudspeaker: its device ID, its group, its model code and
    // the version bytes of its identity reply (all zero while none has
    // arrived).
    void ShowLoudspeaker(int device, int group, int model, const std::array<std::uint8_t, 4>& version);
    // No current loudspeaker: the data sheet's fixed texts.
    void ShowDataSheet();

    CTextLabel& Label(int row) { return labels_[static_cast<std::size_t>(row)]; }
    // "1.02" from the first two version bytes; "1.00" while there are none.
    static std::string ReleaseText(const std::array<std::uint8_t, 4>& version);

private:
    std::array<CTextLabel, kRowCount> labels_;
};
