#pragma once

#include "ui/Lamp.h"
#include "ui/Panel.h"
#include "ui/SkinImage.h"
#include "ui/StateImage.h"
#include "ui/TextLabel.h"
#include "ui/ToggleButton.h"

#include <array>
#include <cstdint>
#include <string>

// The status page: one row per loudspeaker found on the line, with its name,
// ID and group, its SOLO and MUTE keys, a TEMP and a PROT lamp and a status
// text. It holds no loudspeaker data of its own: the main window writes the
// rows from the system's records and the status replies. Row i belongs to
// slot i of the system panel.
class CDeviceListPanel : public CPanel {
public:
    static constexpr int kRows = 16;

    // Control IDs: the first of sixteen, + row number.
    static constexpr int kIdFirstRow = 0x80;
    static constexpr int kIdFirstName = 0x100;
    static constexpr int kIdFirstNumber = 0x180;
    static constexpr int kIdFirstGroup = 0x200;
    static constexpr int kIdFirstMute = 0x280;
    static constexpr int kIdFirstSolo = 0x300;
    static constexpr int kIdFirstTemp = 0x380;
    static constexpr int kIdFirstProt = 0x400;
    static constexpr int kIdFirstStatus = 0x480;
    static constexpr int kIdLast = kIdFirstStatus + kRows - 1;

    // Row status texts.
    enum Status : int { kOnline = 0, kProtectionMode = 1, kHighTemperature = 2, kOffline = 3 };
    // Lamp values.
    enum Lamp : int { kGreen = 0, kYellow = 1, kRed = 2 };

    void CreateControls() override;
    void InitControls() override;
    void AttachControls() override;

    // Attaches the next row; false when all sixteen are in.
    bool AddRow();
    // Detaches every row. The selected row stays as it was.
    void Clear();
    void SelectRow(int i);

    void SetName(int i, const std::string& text);
    void SetNumber(int i, int value);
    void SetGroup(int i, int value);
    void SetSolo(int i, bool on);
    void SetMute(int i, bool on);
    // 0 playing: both keys off; 1 muted; 2 soloed.
    void SetRowMode(int i, int mode);
    void SetTemperature(int i, int reading, int model);
    void SetProtection(int i, int value);
    // Unknown codes change nothing. Offline darkens the row's lamps until
    // the next reading lights them.
    void SetStatus(int i, int code);
    bool LampsDark(int i) const;

    int GetRowCount() const { return rowCount_; }
    int GetSelectedRow() const { return selectedRow_; }
    // What a status reading means for the TEMP lamp: model 1 reads on its
    // own scale.
    static int TemperatureLamp(int reading, int model);

    // The row's controls, for the main window and for tests.
    CToggleButton& MuteButton(int i) { return row(i).mute; }
    CToggleButton& SoloButton(int i) { return row(i).solo; }
    CLamp& TempLamp(int i) { return row(i).temp; }
    CLamp& ProtLamp(int i) { return row(i).prot; }
    CTextLabel& NameLabel(int i) { return row(i).name; }
    CTextLabel& NumberLabel(int i) { return row(i).number; }
    CTextLabel& GroupLabel(int i) { return row(i).group; }
    CTextLabel& StatusLabel(int i) { return row(i).status; }
    CStateImage& Highlight(int i) { return row(i).highlight; }
    int StatusCode(int i) const { return IsRow(i) ? rows_[static_cast<std::size_t>(i)].statusCode : -1; }

    static bool IsRow(int i) { return i >= 0 && i < kRows; }

private:
    // The row strip lies under the row's controls: a sibling drawn first
    // would win every hit test, so the strip takes none.
    class CRowStrip final : public CStateImage {
    public:
        bool HitTest(int, int) const override { return false; }
    };
    struct Row {
        CRowStrip highlight;
        CTextLabel name, number, group;
        CToggleButton mute, solo;
        CLamp temp, prot;
        CTextLabel status;
        int statusCode = -1;
    };
    Row& row(int i) { return rows_[static_cast<std::size_t>(i)]; }
    void Light(CLamp& lamp);
    void CreateRow(int i);

    CSkinImage rowPicture_, mutePicture_, soloPicture_, sparePicture_, lampPicture_;
    std::array<Row, kRows> rows_;
    int rowCount_ = 0;
    int selectedRow_ = -1;
};
