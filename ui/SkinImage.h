#pragma once

#include "base/Geometry.h"
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "resources/SkinCatalogue.h"

// One picture of the program's resources seen as a grid of equal frames,
// numbered from 1 in row-major order. Frames are drawn with the picture's
// top-left pixel colour left out; regions are copied opaquely. An image that
// is not loaded, and a frame number outside 1..GetFrameCount(), draw nothing.
class CSkinImage {
public:
    // Picture `resourceId` of the program; a frame width or height of 0
    // means the whole width or height. False (and nothing changed) when the
    // picture is missing or a frame size is negative.
    bool Load(int resourceId, int frameWidth, int frameHeight);
    // A picture of the catalogue, cut into its frames.
    bool Load(const skin::Picture& picture) { return Load(picture.id, picture.frameWidth, picture.frameHeight); }
    // The same for a picture the caller already holds.
    bool Adopt(Bitmap bitmap, int frameWidth, int frameHeight);
    // A picture of the catalogue, decoded when it is first drawn: the
    // pictures of pages not shown cost neither the start nor memory until
    // then. Its frames are known at once.
    void LoadWhenDrawn(const skin::Picture& picture);

    // Copies source (picture coordinates) opaquely to (x, y).
    void DrawRegion(DrawContext& dc, const Rect& source, int x, int y) const;
    // Draws part (frame coordinates) of frame at (x, y), with transparency.
    void DrawFramePart(DrawContext& dc, int frame, const Rect& part, int x, int y) const;
    void DrawFrame(DrawContext& dc, int frame, int x, int y) const;

    int GetFrameWidth() const { return frameWidth_; }
    int GetFrameHeight() const { return frameHeight_; }
    int GetFrameCount() const { return frameCount_; }
    int GetColumns() const { return columns_; }
    int GetRows() const { return rows_; }
    bool IsLoaded() const { return pending_ != 0 || !bitmap_.IsNull(); }
    // Whether the pixels are decoded yet.
    bool IsDecoded() const { return pending_ == 0 && !bitmap_.IsNull(); }
    const Bitmap& GetBitmap() const;
    // Top-left corner of frame in the picture.
    Point FrameOrigin(int frame) const;
    // The colour that is left out: the picture's top-left pixel.
    Colour KeyColour() const { return GetBitmap().Pixel(0, 0); }

private:
    // Decoded on first use, from a const drawing call.
    mutable Bitmap bitmap_;
    mutable int pending_ = 0;
    int frameCount_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
};
