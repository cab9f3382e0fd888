/*
 * A press arms the button through held_, and a release that finds it armed moves the value on by
 * one or back to the minimum.
 */
#include "ui/CycleButton.h"

void CCycleButton::Create(CPanel* owner, CSkinImage* image, int stateCount, int x, int y, int layer, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
    SetMaximum(static_cast<float>(stateCount - 1));
}

void CCycleButton::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, TruncateToInt(GetValue()) + 1);
}

void CCycleButton::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CCycleButton::OnMouseMove(unsigned flags, int x, int y)
{
    if (enabled_)
        NotifyMouseMove(flags, x, y);
}

void CCycleButton::OnLButtonDown(unsigned, int, int)
{
    if (enabled_)
        held_ = true;
}

void CCycleButton::OnLButtonUp(unsigned, int, int)
{
    const bool wasHeld = held_;
    // Cleared before the enabled check, so a button disabled during a press does not stay held.
    held_ = false;
    if (!enabled_ || !wasHeld)
        return;
    // With three states the values run 0, 1, 2, 0, drawn as frames 1, 2, 3, 1.
    UpdateValue(GetValue() == GetMaximum() ? GetMinimum() : GetValue() + 1.0f);
    Invalidate();
}

void CCycleButton::OnClick()
{
    if (enabled_)
        NotifyClicked();
}
