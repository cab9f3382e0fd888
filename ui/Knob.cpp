/*
 * Turns vertical drag distance into value changes and shows the value as one frame of the strip. A
 * press records the y position and each move is measured from the last one, so a drag pushed past
 * a limit turns back without first retracing the overshoot. When a move changes the value, the
 * owner hears value-changed first and edited second.
 */
#include "ui/Knob.h"

#include "platform/WindowHost.h"
#include "ui/SkinImage.h"

#include <cstdint>

void CKnob::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int radius, Point centreOffset, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
    centreOffset_ = centreOffset;
    radius_ = radius;
}

bool CKnob::HitTest(int x, int y) const
{
    const std::int64_t dx = x - rect_.left - rect_.Width() / 2;
    const std::int64_t dy = y - rect_.top - rect_.Height() / 2;
    const std::int64_t r = radius_;
    return dx * dx + dy * dy < r * r;
}

int CKnob::CurrentFrame() const
{
    const CSkinImage* image = GetImage();
    const float range = GetMaximum() - GetMinimum();
    if (image == nullptr || !(range > 0.0f))
        return 1;
    const float count = static_cast<float>(image->GetFrameCount());
    // With 50 frames over 0 to 100, a value of 50 gives frame 25; 0 gives 0, which is raised to
    // frame 1.
    const int frame = TruncateToInt((GetValue() - GetMinimum()) * count / range);
    return frame <= 0 ? 1 : frame;
}

void CKnob::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, CurrentFrame());
}

void CKnob::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CKnob::KillFocus()
{
    CControl::KillFocus();
}

void CKnob::OnMouseMove(unsigned flags, int x, int y)
{
    if (!enabled_)
        return;
    if (held_) {
        int dy = y - lastY_;
        if ((flags & kMouseRight) != 0)
            dy = (dy > 0) - (dy < 0);
        else
            dy = fine_.Pixels(dy, (flags & kMouseShift) != 0);
        // Moves on even when dy came to 0, since fine_ keeps the remainder of a slowed move.
        lastY_ = y;
        // Upward movement makes dy negative, so subtracting it raises the value.
        if (dy != 0 && UpdateValue(GetValue() - static_cast<float>(dy)))
            NotifyEdited();
    }
    NotifyMouseMove(flags, x, y);
}

void CKnob::OnLButtonDown(unsigned, int, int y)
{
    if (!enabled_)
        return;
    held_ = true;
    lastY_ = y;
    fine_.Reset();
}

void CKnob::OnLButtonUp(unsigned, int, int)
{
    // Cleared even when disabled meanwhile, so no drag outlives its press.
    held_ = false;
}
