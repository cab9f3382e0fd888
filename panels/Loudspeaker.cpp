/*
 * Draws one loudspeaker's icon with its badge, passes mouse input on as notices and moves data
 * between the loudspeaker's record and payloads or presets. The icon's own state (value, shown
 * mode, held, focus) lives in the control, while the record is reached through data_, which points
 * to the control's own copy until Bind redirects it. Reading a payload or preset into the record
 * therefore changes neither frame nor badge; those follow the control's value and SetMode.
 */
#include "panels/Loudspeaker.h"

#include "model/LoudspeakerSystem.h"
#include "ui/SkinImage.h"

#include <cmath>

namespace {

// The badge sits at the icon's lower left.
constexpr int kBadgeDx = skin::systempanel::kBadgeOnIcon.x;
constexpr int kBadgeDy = skin::systempanel::kBadgeOnIcon.y;

} // namespace

CLoudspeaker::CLoudspeaker()
{
    SetMaximum(kIconLinked);
    SetMinimum(kIconNormal);
}

void CLoudspeaker::Create(CPanel* owner, CSkinImage* image, CSkinImage* badge, int x, int y, int layer, int id)
{
    // Without an image the rectangle is empty, with both corners at (x, y).
    const int w = image != nullptr ? image->GetFrameWidth() : 0;
    const int h = image != nullptr ? image->GetFrameHeight() : 0;
    badge_ = badge;
    CControl::Create(owner, image, Rect{x, y, x + w, y + h}, layer, id);
}

void CLoudspeaker::Draw(DrawContext& dc, const Rect& clip)
{
    // Value 0, 1 or 2 draws frame 1, 2 or 3; the truncation turns the float into a frame number.
    DrawClippedFrame(dc, clip, static_cast<int>(std::trunc(GetValue() + 1.0f)));
    // Modes from a preset file are taken unchecked: only the two badges exist.
    if (badge_ == nullptr || (shownMode_ != kModeMuted && shownMode_ != kModeSoloed))
        return;
    // The mode itself serves as the badge's frame number, hence the check above.
    badge_->DrawFrame(dc, shownMode_, rect_.left + kBadgeDx, rect_.top + kBadgeDy);
}

void CLoudspeaker::Enable()
{
    if (enabled_)
        return;
    enabled_ = true;
    Invalidate();
}

void CLoudspeaker::Disable()
{
    if (!enabled_)
        return;
    enabled_ = false;
    Invalidate();
}

void CLoudspeaker::SetFocus()
{
    focused_ = true;
    RequestFocus();
}

void CLoudspeaker::KillFocus()
{
    focused_ = false;
}

// A disabled icon (its loudspeaker stopped answering) is still drawn but
// takes no input.
void CLoudspeaker::OnMouseMove(unsigned flags, int x, int y)
{
    if (!enabled_)
        return;
    NotifyMouseMove(flags, x, y);
}

void CLoudspeaker::OnLButtonDown(unsigned flags, int x, int y)
{
    if (!enabled_)
        return;
    held_ = true;
    NotifyMouseDown(flags, x, y);
}

void CLoudspeaker::OnLButtonUp(unsigned flags, int x, int y)
{
    // Cleared before the enabled check, so that an icon disabled while the button is down does not
    // stay held.
    held_ = false;
    if (!enabled_)
        return;
    NotifyMouseUp(flags, x, y);
    NotifyClicked();
}

void CLoudspeaker::SetMode(std::int32_t mode)
{
    // Only the badge follows; the main window takes no action on a mode change.
    if (mode == shownMode_)
        return;
    shownMode_ = mode;
    Invalidate();
}

void CLoudspeaker::ResetIcon()
{
    StoreValue(kIconNormal);
    shownMode_ = kModePlaying;
}

void CLoudspeaker::ReadSettingsPayload(std::span<const std::uint8_t, kSettingsPayloadSize> payload)
{
    ApplySettingsPayload(data_->settings, payload);
}

void CLoudspeaker::ReadInfoPayload(std::span<const std::uint8_t, kInfoPayloadSize> payload)
{
    TakeInfoPayload(*data_, payload);
}

PresetRecord CLoudspeaker::ToPresetRecord() const
{
    return PresetOf(IconRecord(), *data_);
}

PresetRecord CLoudspeaker::IconRecord() const
{
    PresetRecord r;
    r.left = rect_.left;
    r.top = rect_.top;
    r.right = rect_.right;
    r.bottom = rect_.bottom;
    r.layer = layer_;
    r.held = held_ ? 1 : 0;
    r.focused = focused_ ? 1 : 0;
    r.attached = attached_ ? 1 : 0;
    r.enabled = enabled_ ? 1 : 0;
    r.value = GetValue();
    r.minimum = GetMinimum();
    r.maximum = GetMaximum();
    r.step = GetStep();
    r.id = GetId();
    // The mode of the badge, which can differ from the mode in the record until SetMode is called.
    r.shownMode = shownMode_;
    return r;
}

// The :: in the call reaches the free function, which works on the record; this member's name
// would otherwise hide it.
void CLoudspeaker::TakePreset(const PresetRecord& record, std::uint8_t number)
{
    ::TakePreset(*data_, record, number);
}
