/*
 * Keeps an on/off state as the control's value and picks the image frame from it. A press sets
 * held_, which overrides the value when drawing; the release clears it, and the click flips the
 * value.
 */
#include "ui/ToggleButton.h"

CToggleButton::CToggleButton()
{
    StoreMaximum(1.0f);
}

void CToggleButton::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
}

void CToggleButton::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, held_ ? 3 : TruncateToInt(GetValue()) + 1);
}

void CToggleButton::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CToggleButton::OnMouseMove(unsigned flags, int x, int y)
{
    if (enabled_)
        NotifyMouseMove(flags, x, y);
}

void CToggleButton::OnLButtonDown(unsigned flags, int x, int y)
{
    if (!enabled_)
        return;
    held_ = true;
    Invalidate();
    NotifyMouseDown(flags, x, y);
}

void CToggleButton::OnLButtonUp(unsigned flags, int x, int y)
{
    // A button disabled while pressed must still drop held_ here, or it would stay drawn as frame
    // 3.
    if (!enabled_) {
        if (held_) {
            held_ = false;
            Invalidate();
        }
        return;
    }
    held_ = false;
    Invalidate();
    NotifyMouseUp(flags, x, y);
}

void CToggleButton::OnClick()
{
    if (!enabled_)
        return;
    UpdateValue(GetValue() == 0.0f ? 1.0f : 0.0f);
    NotifyClicked();
}
