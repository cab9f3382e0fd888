#pragma once

#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "ui/Control.h"
#include "ui/SkinImage.h"

// Pictures for control tests: every pixel of frame k is Rgb(k, 100, 0),
// except the picture's top-left pixel, which holds the key colour.
inline constexpr Colour kTestKey = Rgb(255, 0, 255);
inline constexpr Colour kTestGround = Rgb(0, 0, 40);

inline Bitmap NumberedStrip(int frames, int fw, int fh, int columns = 0)
{
    if (columns <= 0)
        columns = frames;
    const int rows = (frames + columns - 1) / columns;
    Bitmap b(columns * fw, rows * fh);
    for (int y = 0; y < rows * fh; ++y) {
        for (int x = 0; x < columns * fw; ++x)
            b.SetPixel(x, y, Rgb((y / fh) * columns + x / fw + 1, 100, 0));
    }
    b.SetPixel(0, 0, kTestKey);
    return b;
}

inline void AdoptStrip(CSkinImage& image, int frames, int fw, int fh, int columns = 0)
{
    image.Adopt(NumberedStrip(frames, fw, fh, columns), fw, fh);
}

// The frame a control shows at (dx, dy) of its rectangle when drawn on its
// own, or 0 where nothing was drawn.
inline int ShownFrame(CControl& control, int dx, int dy)
{
    const Rect r = control.GetRect();
    Bitmap surface(r.right + 1, r.bottom + 1, kTestGround);
    DrawContext dc(surface);
    control.Draw(dc, r);
    const Colour c = surface.Pixel(r.left + dx, r.top + dy);
    return c == kTestGround ? 0 : RedOf(c);
}

// The frame at the centre of the control.
inline int ShownFrame(CControl& control)
{
    return ShownFrame(control, control.GetWidth() / 2, control.GetHeight() / 2);
}
