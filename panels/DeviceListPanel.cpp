/*
 * Builds and updates a page of up to sixteen status rows. CreateControls makes the controls of the
 * full set and InitControls fills in starting values, but a row joins the page only when AddRow
 * attaches its controls as children; Clear detaches them again. The setters check the index
 * against kRows, not against rowCount_, so a row can be filled before it is attached. The lamps
 * switch between two pictures: SetStatus puts in the dark one for an offline row, and Light brings
 * back the coloured one at the next reading.
 */
#include "panels/DeviceListPanel.h"

#include "model/ValueTables.h"

#include <string>

namespace {

namespace place = skin::devicelist;

// One layer for the whole row, so the order in AddRow's list decides what covers what.
constexpr int kLayer = 50;

// Model 1 reports its temperature on a scale of its own.

struct StatusText {
    const char* text;
    Colour colour;
};

// Indexed by the Status codes, so the entries must stay in the order of that enum.
constexpr StatusText kStatusTexts[] = {
    {"online", Rgb(0, 140, 0)},
    {"Protection Mode", Rgb(255, 0, 0)},
    {"High Temperature", Rgb(255, 0, 0)},
    {"offline", Rgb(255, 0, 0)},
};

} // namespace

void CDeviceListPanel::CreateControls()
{
    rowPicture_.Load(skin::kRowStrip);
    mutePicture_.Load(skin::kRowMuteKey);
    soloPicture_.Load(skin::kRowSoloKey);
    sparePicture_.Load(skin::kRowLampDark);
    lampPicture_.Load(skin::kRowLamps);
    for (int i = 0; i < kRows; ++i)
        CreateRow(i);
}

void CDeviceListPanel::CreateRow(int i)
{
    // Taken before the local point named row is declared, which hides the member function row()
    // for the rest of this body.
    Row& r = row(i);
    const int dy = place::kRowPitch * i;
    // The row's keys and lamps stand where the row strip has their wells.
    const Point row{place::kFirstRow.x, place::kFirstRow.y + dy};
    const auto at = [row](Point p) { return Point{row.x + p.x, row.y + p.y}; };
    r.highlight.Create(this, &rowPicture_, skin::FrameAt(skin::kRowStrip, row), kLayer, kIdFirstRow + i);

    TextLabelStyle text;
    text.faceName = "Verdana13A";
    text.pointSize = 13;
    text.format = kTextLeft | kTextVCentre | kTextSingleLine;
    text.background = kNoColour;
    text.textColour = Rgb(0, 0, 0);
    r.name.Create(this, Rect{74, 85 + dy, 158, 98 + dy}, kLayer, text, kIdFirstName + i);
    text.format = kTextCentre | kTextVCentre | kTextSingleLine;
    r.number.Create(this, Rect{234, 85 + dy, 252, 98 + dy}, kLayer, text, kIdFirstNumber + i);
    r.group.Create(this, Rect{280, 85 + dy, 298, 98 + dy}, kLayer, text, kIdFirstGroup + i);
    r.status.Create(this, Rect{525, 85 + dy, 625, 98 + dy}, kLayer, text, kIdFirstStatus + i);

    r.solo.Create(this, &soloPicture_, at(place::kSolo).x, at(place::kSolo).y, kLayer, kIdFirstSolo + i);
    r.mute.Create(this, &mutePicture_, at(place::kMute).x, at(place::kMute).y, kLayer, kIdFirstMute + i);
    r.temp.Create(this, &lampPicture_, at(place::kTemperature).x, at(place::kTemperature).y, kLayer, kIdFirstTemp + i);
    r.prot.Create(this, &lampPicture_, at(place::kProtection).x, at(place::kProtection).y, kLayer, kIdFirstProt + i);
}

void CDeviceListPanel::InitControls()
{
    for (int i = 0; i < kRows; ++i) {
        // Both lamps run up to kRed, which is 2; a lower maximum would shut out red.
        row(i).temp.SetMaximum(2.0f);
        row(i).prot.SetMaximum(2.0f);
        SetNumber(i, i);
        SetGroup(i, 0);
        SetStatus(i, kOffline);
    }
}

void CDeviceListPanel::AttachControls()
{
    // Rows join one by one as loudspeakers are found.
}

bool CDeviceListPanel::AddRow()
{
    // rowCount_ is also the index of the next row: at 16 the page is full.
    if (rowCount_ >= kRows)
        return false;
    Row& r = row(rowCount_);
    // Among equal layers the child added last is drawn first: the row strip
    // goes in last so that it lies under the row's labels, keys and lamps.
    for (CWidget* control : std::initializer_list<CWidget*>{&r.name, &r.number, &r.group, &r.mute, &r.solo, &r.temp,
                                                            &r.prot, &r.status, &r.highlight})
        AddChild(control);
    ++rowCount_;
    InvalidateChildRect(r.highlight.GetRect());
    return true;
}

void CDeviceListPanel::Clear()
{
    // Texts, lamp pictures and values stay in the rows, so a row attached again shows its old
    // contents until it is written.
    for (int i = 0; i < rowCount_; ++i) {
        Row& r = row(i);
        for (CWidget* control : std::initializer_list<CWidget*>{&r.highlight, &r.name, &r.number, &r.group, &r.mute,
                                                                &r.solo, &r.temp, &r.prot, &r.status})
            RemoveChild(control);
    }
    rowCount_ = 0;
    InvalidateChildRect({0, 0, GetWidth(), GetHeight()});
}

void CDeviceListPanel::SelectRow(int i)
{
    if (!IsRow(i) || i == selectedRow_)
        return;
    // False at first, when selectedRow_ is −1 and no highlight needs clearing.
    if (IsRow(selectedRow_))
        row(selectedRow_).highlight.UpdateValue(0.0f);
    row(i).highlight.UpdateValue(1.0f);
    selectedRow_ = i;
}

void CDeviceListPanel::SetName(int i, const std::string& text)
{
    if (IsRow(i))
        row(i).name.SetText(text);
}

void CDeviceListPanel::SetNumber(int i, int value)
{
    if (IsRow(i))
        row(i).number.SetText(std::to_string(value));
}

void CDeviceListPanel::SetGroup(int i, int value)
{
    if (IsRow(i))
        row(i).group.SetText(std::to_string(value));
}

void CDeviceListPanel::SetSolo(int i, bool on)
{
    if (IsRow(i))
        row(i).solo.UpdateValue(on ? 1.0f : 0.0f);
}

void CDeviceListPanel::SetMute(int i, bool on)
{
    if (IsRow(i))
        row(i).mute.UpdateValue(on ? 1.0f : 0.0f);
}

void CDeviceListPanel::SetRowMode(int i, int mode)
{
    // A mode other than 1 or 2 switches both keys off.
    SetMute(i, mode == 1);
    SetSolo(i, mode == 2);
}

int CDeviceListPanel::TemperatureLamp(int reading, int model)
{
    // The enum values must agree because the shared function's result is passed on as it is; the
    // leading :: below keeps this method from calling itself.
    static_assert(int{kGreen} == int{kTemperatureGreen} && int{kYellow} == int{kTemperatureYellow} &&
                  int{kRed} == int{kTemperatureRed});
    return ::TemperatureLamp(reading, model);
}

void CDeviceListPanel::SetTemperature(int i, int reading, int model)
{
    if (!IsRow(i))
        return;
    // The picture goes back before the value is set. Only this lamp is lit; PROT waits for its own
    // reading.
    Light(row(i).temp);
    row(i).temp.UpdateValue(static_cast<float>(TemperatureLamp(reading, model)));
}

void CDeviceListPanel::SetProtection(int i, int value)
{
    if (!IsRow(i))
        return;
    Light(row(i).prot);
    // Zero is green and any other value red; yellow is not used here.
    row(i).prot.UpdateValue(value == 0 ? static_cast<float>(kGreen) : static_cast<float>(kRed));
}

void CDeviceListPanel::Light(CLamp& lamp)
{
    if (lamp.GetImage() == &lampPicture_)
        return;
    lamp.SetImage(&lampPicture_);
    // The repaint is asked for here because the value may not change: offline leaves 0, which is
    // also green.
    lamp.Invalidate();
}

bool CDeviceListPanel::LampsDark(int i) const
{
    // One lit lamp is enough to make this false.
    return IsRow(i) && rows_[static_cast<std::size_t>(i)].temp.GetImage() == &sparePicture_ &&
           rows_[static_cast<std::size_t>(i)].prot.GetImage() == &sparePicture_;
}

void CDeviceListPanel::SetStatus(int i, int code)
{
    if (!IsRow(i) || code < 0 || code >= static_cast<int>(std::size(kStatusTexts)))
        return;
    Row& r = row(i);
    const StatusText& status = kStatusTexts[static_cast<std::size_t>(code)];
    r.statusCode = code;
    r.status.SetTextColour(status.colour);
    r.status.SetText(status.text);
    // An offline row's readings are stale: its lamps go dark, not on
    // showing their last colours, until the next reading.
    if (code == kOffline) {
        for (CLamp* lamp : {&r.temp, &r.prot}) {
            lamp->SetImage(&sparePicture_);
            lamp->UpdateValue(0.0f);
            lamp->Invalidate();
        }
    }
}
