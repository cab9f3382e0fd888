/*
 * Lays one segment of the selected frame over a picture of unselected ones, and turns a press
 * position into a value. Drawing and pressing both rely on SegmentWidth, so the segment lit is the
 * one that was pressed.
 */
#include "ui/SegmentSelector.h"

#include "ui/SkinImage.h"

void CSegmentSelector::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int segmentCount, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
    SetMinimum(0.0f);
    SetMaximum(static_cast<float>(segmentCount));
}

int CSegmentSelector::SegmentWidth() const
{
    const CSkinImage* image = GetImage();
    // The negated test also turns away a NaN maximum, and nothing is divided by zero.
    if (image == nullptr || !(GetMaximum() >= 1.0f))
        return 0;
    return TruncateToInt(static_cast<float>(image->GetFrameWidth()) / GetMaximum());
}

void CSegmentSelector::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, 1);
    const int width = SegmentWidth();
    if (GetValue() == 0.0f || width <= 0)
        return;
    // Value 2 with 20-pixel segments gives s = 1, the strip from left + 20 to left + 40.
    const int s = TruncateToInt(GetValue() - 1.0f);
    const Rect segment{rect_.left + s * width, rect_.top, rect_.left + (s + 1) * width, rect_.bottom};
    DrawClippedFrame(dc, clip.Intersect(segment), 3);
}

void CSegmentSelector::OnMouseMove(unsigned flags, int x, int y)
{
    if (enabled_)
        NotifyMouseMove(flags, x, y);
}

void CSegmentSelector::OnLButtonDown(unsigned, int x, int)
{
    if (!enabled_)
        return;
    held_ = true;
    const int width = SegmentWidth();
    // With 20-pixel segments x = 45 gives 45 / 20 + 1 = 3. A negative x must be kept out: -5 / 20
    // is 0 and would select segment 1.
    if (width > 0 && x >= 0)
        UpdateValue(static_cast<float>(x / width + 1));
}

void CSegmentSelector::OnLButtonUp(unsigned, int, int)
{
    held_ = false;
}
