#pragma once

#include "base/Geometry.h"
#include "platform/Bitmap.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Block-transfer raster operations.
enum class RasterOp { Copy, Xor, And, Or };

// Text-drawing format flags; the values are the window system's, so 0x24,
// 0x25 and 0x26 are "single line, vertically centred, left/centre/right".
enum TextFormat : unsigned {
    kTextLeft = 0x00,
    kTextCentre = 0x01,
    kTextRight = 0x02,
    kTextTop = 0x00,
    kTextVCentre = 0x04,
    kTextBottom = 0x08,
    kTextSingleLine = 0x20,
};

// A face by the program's own name ("Sans", "Verdana13", "Verdana13A",
// "Verdana12", "Digit911", "Hand14") and its requested size in tenths of a
// point. Fonts.h maps the names to the embedded font files.
struct FontRequest {
    std::string face;
    int pointSize = 0;
};

// Draws into one Bitmap. All coordinates are in the bitmap's pixels; drawing
// is clipped to the bitmap and to the clip rectangle, the whole bitmap unless
// set otherwise.
class DrawContext {
public:
    explicit DrawContext(Bitmap& target);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    Bitmap& Target() { return target_; }
    const Bitmap& Target() const { return target_; }
    int Width() const { return target_.Width(); }
    int Height() const { return target_.Height(); }
    // Nothing outside `clip` is drawn from now on.
    void SetClip(const Rect& clip) { clip_ = clip; }
    const Rect& Clip() const { return clip_; }

    // Transfers w x h pixels of src from (sx, sy) to (x, y) with the given op.
    void Blit(int x, int y, int w, int h, const Bitmap& src, int sx, int sy, RasterOp op = RasterOp::Copy);
    // As Blit with Copy, but source pixels equal to `key` are not drawn.
    void BlitKeyed(int x, int y, int w, int h, const Bitmap& src, int sx, int sy, Colour key);

    Colour GetPixel(int x, int y) const { return target_.Pixel(x, y); }
    void SetPixel(int x, int y, Colour c)
    {
        if (clip_.Contains(x, y))
            target_.SetPixel(x, y, c);
    }

    // Solid fill; kNoColour fills nothing.
    void FillRect(const Rect& r, Colour c);
    // One-pixel solid pen through the points; the last point is not drawn.
    void Polyline(const std::vector<Point>& points, Colour c);
    // The same pen through the points moved by `origin`, drawing only inside
    // `clip`; with Or each pixel of the line is OR-ed with what is there, as a
    // line drawn on black and OR-ed on would leave it, without the picture.
    void Polyline(std::span<const Point> points, Colour c, Point origin, const Rect& clip, RasterOp op);
    // Transparent-background text in r, with `format` flags and `charExtra`
    // pixels added after each character. kNoColour draws nothing.
    void DrawText(std::string_view text, const Rect& r, unsigned format, const FontRequest& font, Colour c,
                  int charExtra = 0);
    // Width in pixels the text would take (charExtra included).
    int TextWidth(std::string_view text, const FontRequest& font, int charExtra = 0) const;

private:
    Bitmap& target_;
    Rect clip_;
};
