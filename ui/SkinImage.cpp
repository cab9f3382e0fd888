/*
 * Cuts one bitmap into a grid of equal frames and copies regions or frames of it to a drawing
 * target. Adopt takes the pixels at once, while LoadWhenDrawn records only the grid and a resource
 * id, which GetBitmap decodes on the first call that needs pixels. Both drawing paths clip the
 * source first and then shift the destination to match.
 */
#include "ui/SkinImage.h"

#include <utility>

bool CSkinImage::Load(int resourceId, int frameWidth, int frameHeight)
{
    if (frameWidth < 0 || frameHeight < 0)
        return false;
    return Adopt(Bitmap::FromResource(resourceId), frameWidth, frameHeight);
}

bool CSkinImage::Adopt(Bitmap bitmap, int frameWidth, int frameHeight)
{
    if (bitmap.IsNull() || frameWidth < 0 || frameHeight < 0)
        return false;
    frameWidth_ = frameWidth == 0 ? bitmap.Width() : frameWidth;
    frameHeight_ = frameHeight == 0 ? bitmap.Height() : frameHeight;
    // Only whole frames count: a width of 100 cut by 30 gives 3 columns and leaves 10 pixels
    // unused. A frame larger than the picture gives 0 frames, so no frame is drawn.
    columns_ = bitmap.Width() / frameWidth_;
    rows_ = bitmap.Height() / frameHeight_;
    frameCount_ = columns_ * rows_;
    bitmap_ = std::move(bitmap);
    pending_ = 0;
    return true;
}

void CSkinImage::LoadWhenDrawn(const skin::Picture& picture)
{
    frameWidth_ = picture.frameWidth;
    frameHeight_ = picture.frameHeight;
    columns_ = picture.columns;
    rows_ = picture.rows;
    frameCount_ = picture.Frames();
    bitmap_ = Bitmap();
    pending_ = picture.id;
}

const Bitmap& CSkinImage::GetBitmap() const
{
    if (pending_ != 0) {
        bitmap_ = Bitmap::FromResource(pending_);
        // Cleared even if decoding gave a null bitmap, so a failed load is not tried again at
        // every draw.
        pending_ = 0;
    }
    return bitmap_;
}

Point CSkinImage::FrameOrigin(int frame) const
{
    if (columns_ <= 0 || frame < 1)
        return {};
    // With 4 columns, frame 6 has index 5: column 1, row 1.
    return {frameWidth_ * ((frame - 1) % columns_), frameHeight_ * ((frame - 1) / columns_)};
}

void CSkinImage::DrawRegion(DrawContext& dc, const Rect& source, int x, int y) const
{
    const Bitmap& bitmap = GetBitmap();
    const Rect from = source.Intersect(bitmap.Bounds());
    if (bitmap.IsNull() || from.IsEmpty())
        return;
    // A source starting at -5 and drawn at x 10 is clipped to 0 and lands at 15.
    dc.Blit(x + from.left - source.left, y + from.top - source.top, from.Width(), from.Height(), bitmap, from.left,
            from.top);
}

void CSkinImage::DrawFramePart(DrawContext& dc, int frame, const Rect& part, int x, int y) const
{
    const Bitmap& bitmap = GetBitmap();
    if (bitmap.IsNull() || frame < 1 || frame > frameCount_)
        return;
    // Never reach into a neighbouring frame.
    const Rect inFrame = part.Intersect(Rect{0, 0, frameWidth_, frameHeight_});
    if (inFrame.IsEmpty())
        return;
    const Point origin = FrameOrigin(frame);
    dc.BlitKeyed(x + inFrame.left - part.left, y + inFrame.top - part.top, inFrame.Width(), inFrame.Height(), bitmap,
                 origin.x + inFrame.left, origin.y + inFrame.top, KeyColour());
}

void CSkinImage::DrawFrame(DrawContext& dc, int frame, int x, int y) const
{
    DrawFramePart(dc, frame, Rect{0, 0, frameWidth_, frameHeight_}, x, y);
}
