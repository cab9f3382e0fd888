#pragma once

#include "platform/Bitmap.h"

#include <QImage>

// A Bitmap's pixels: always Format_RGB32 (0xFFRRGGBB), never premultiplied
// and never colour-managed, so what is written is what is read back.
struct Bitmap::Impl {
    QImage image;
};

namespace qtpixels {

constexpr QRgb kOpaque = 0xFF000000u;

// 0x00BBGGRR to the image's 0xFFRRGGBB.
constexpr QRgb FromColour(Colour c)
{
    return kOpaque | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

constexpr Colour ToColour(QRgb p)
{
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

// The bitmap's image, or nullptr for a null bitmap.
inline const QImage* ImageOf(const Bitmap& b)
{
    const Bitmap::Impl* impl = b.impl();
    return impl != nullptr && !impl->image.isNull() ? &impl->image : nullptr;
}

// Writable access; detaches pixels shared with copies of the bitmap.
inline QImage* MutableImageOf(Bitmap& b)
{
    Bitmap::Impl* impl = b.impl();
    return impl != nullptr && !impl->image.isNull() ? &impl->image : nullptr;
}

// Any picture as exact opaque RGB32: alpha is dropped, colours are kept.
QImage ToRgb32(const QImage& source);

} // namespace qtpixels
