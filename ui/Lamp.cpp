/*
 * Draws the frame for the stored value; switching writes that value directly, past the clamp and
 * the value-changed notice.
 */
#include "ui/Lamp.h"

CLamp::CLamp()
{
    // Replaces the base maximum of 100, so SetValue stops at the on state.
    StoreMaximum(1.0f);
}

void CLamp::Create(CPanel* owner, CSkinImage* image, int x, int y, int layer, int id)
{
    CControl::Create(owner, image, FrameRectAt(image, x, y), layer, id);
}

void CLamp::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, TruncateToInt(GetValue() + 1.0f));
}

void CLamp::SwitchOn()
{
    StoreValue(1.0f);
    Invalidate();
}

void CLamp::SwitchOff()
{
    StoreValue(0.0f);
    Invalidate();
}
