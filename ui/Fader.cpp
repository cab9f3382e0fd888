#include "ui/Fader.h"

#include "platform/WindowHost.h"
#include "ui/SkinImage.h"

#include <algorithm>

void CFader::Create(CPanel* owner, CSkinImage* image, const Rect& rect, int layer, Point pressOffset, int id)
{
    thumbHeight_ = image != nullptr ? image->GetFrameHeight() : 0;
    thumbWidth_ = image != nullptr ? image->GetFrameWidth() : 0;
    CControl::Create(owner, image, rect, layer, id);
    RecomputeUnits();
    thumbPos_ = PositionOf(GetValue());
    pressOffset_ = pressOffset;
}

int CFader::GetTravel() const
{
    return Vertical() ? rect_.Height() - thumbHeight_ : rect_.Width() - thumbWidth_;
}

void CFader::RecomputeUnits()
{
    const int travel = GetTravel();
    unitsPerPixel_ = travel > 0 ? (GetMaximum() - GetMinimum()) / static_cast<float>(travel) : 0.0f;
}

int CFader::PositionOf(float value) const
{
    // A fader without travel or range keeps its thumb at the top or left.
    if (!(unitsPerPixel_ > 0.0f))
        return 0;
    const float offset = Vertical() ? GetMaximum() - value : value - GetMinimum();
    return std::clamp(TruncateToInt(offset / unitsPerPixel_), 0, std::max(GetTravel(), 0));
}

void CFader::Draw(DrawContext& dc, const Rect&)
{
    const CSkinImage* image = GetImage();
    if (image == nullptr)
        return;
    if (Vertical())
        image->DrawFrame(dc, 1, rect_.left, rect_.top + thumbPos_);
    else
        image->DrawFrame(dc, 1, rect_.left + thumbPos_, rect_.top);
}

void CFader::SetValue(float v)
{
    // The thumb moves before the repaint, which happens at once.
    const float clamped = Clamp(v);
    StoreValue(clamped);
    thumbPos_ = PositionOf(clamped);
    InvalidateRect(rect_);
    NotifyValueChanged();
}

bool CFader::UpdateValue(float v)
{
    const float clamped = Clamp(v);
    if (clamped == GetValue())
        return false;
    SetValue(clamped);
    return true;
}

void CFader::SetMaximum(float v)
{
    StoreMaximum(v);
    RecomputeUnits();
    if (GetValue() > GetMaximum())
        UpdateValue(GetMaximum());
}

void CFader::SetMinimum(float v)
{
    StoreMinimum(v);
    RecomputeUnits();
    if (GetValue() < GetMinimum())
        UpdateValue(GetMinimum());
}

void CFader::SetFocus()
{
    CControl::SetFocus();
    RequestFocus();
}

void CFader::KillFocus()
{
    CControl::KillFocus();
}

bool CFader::IsOnThumb(int x, int y) const
{
    const int p = Vertical() ? y : x;
    return thumbPos_ < p && p < thumbPos_ + ThumbLength();
}

void CFader::OnLButtonDown(unsigned flags, int x, int y)
{
    held_ = true;
    fine_.Reset();
    const Point p{x + pressOffset_.x, y + pressOffset_.y};
    if (IsOnThumb(p.x, p.y)) {
        anchor_ = Vertical() ? p.y : p.x;
        return;
    }
    // Off the thumb: its centre jumps to the press point, Shift or not.
    anchor_ = thumbPos_ + ThumbLength() / 2;
    OnMouseMove(flags & ~kMouseShift, p.x, p.y);
}

void CFader::OnMouseMove(unsigned flags, int x, int y)
{
    if (held_) {
        const int travel = std::max(GetTravel(), 0);
        const int at = Vertical() ? y : x;
        const bool fine = (flags & kMouseShift) != 0;
        int d = fine_.Pixels(at - anchor_, fine);
        if (thumbPos_ + d < 0 || thumbPos_ + d > travel) {
            d = thumbPos_ + d < 0 ? -thumbPos_ : travel - thumbPos_;
            // Stopped at an end: going back acts at once.
            fine_.Reset();
        }
        thumbPos_ += d;
        // A slowed move leaves the anchor under the mouse, so the normal
        // rate goes on from here once Shift is let go.
        anchor_ = fine ? at : anchor_ + d;
        const float offset = static_cast<float>(thumbPos_) * unitsPerPixel_;
        // The base setter: the value follows the pixel and the thumb stays put.
        if (CControl::UpdateValue(Vertical() ? GetMaximum() - offset : GetMinimum() + offset))
            NotifyEdited();
    }
    NotifyMouseMove(flags, x, y);
}

void CFader::OnLButtonUp(unsigned, int, int)
{
    // The main window releases the mouse capture on every left release.
    held_ = false;
}
