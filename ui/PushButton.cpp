/*
 * Shows a press as a held frame and turns the release into a value step followed by a click. The
 * press itself changes no value; the release stores NextValue before it raises the click, so the
 * step always comes first.
 */
#include "ui/PushButton.h"

#include "ui/SkinImage.h"

void CPushButton::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
}

float CPushButton::NextValue() const
{
    // With limits 0 and 1 this toggles: 0 gives 1, and 1 gives 0 again.
    return GetValue() == GetMaximum() ? GetMinimum() : GetValue() + 1.0f;
}

void CPushButton::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, held_ ? 2 : 1);
}

void CPushButton::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CPushButton::OnMouseMove(unsigned flags, int x, int y)
{
    if (enabled_)
        NotifyMouseMove(flags, x, y);
}

void CPushButton::OnLButtonDown(unsigned, int, int)
{
    if (!enabled_)
        return;
    held_ = true;
    Invalidate();
}

void CPushButton::OnLButtonUp(unsigned, int, int)
{
    if (!enabled_) {
        // Disabled while pressed: show the normal frame again, do nothing else.
        if (held_) {
            held_ = false;
            Invalidate();
        }
        return;
    }
    held_ = false;
    UpdateValue(NextValue());
    NotifyClicked();
    Invalidate();
}

void CPushButton::OnClick()
{
}
