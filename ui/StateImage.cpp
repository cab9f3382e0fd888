/*
 * Maps the value to a frame: 0 draws frame 1.
 */
#include "ui/StateImage.h"

void CStateImage::Draw(DrawContext& dc, const Rect& clip)
{
    DrawClippedFrame(dc, clip, TruncateToInt(GetValue()) + 1);
}
