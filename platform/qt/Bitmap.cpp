/*
 * Holds pictures as 32-bit RGB pixels in a QImage, made blank, decoded from the program's
 * resources, read from a file, or laid as a window over another picture. Files pass through
 * ToRgb32, and the other paths create their images in Format_RGB32 directly, so the pixel code can
 * treat a row as an array of QRgb. Reads on a null picture give neutral answers instead of
 * failing. A pixel write calls Detach first and then takes the mutable image.
 */
#include "platform/Bitmap.h"

#include "platform/qt/BitmapImpl.h"
#include "platform/qt/ResidentPages.h"
#include "resources/Resources.h"
#include "resources/SkinPixels.h"

#include <QColorSpace>
#include <QFile>
#include <map>
#include <mutex>

// Each Bitmap holds its own Impl; the QImage inside shares pixels between
// copies and detaches on the first write, which gives the value semantics.

namespace qtpixels {

QImage ToRgb32(const QImage& source)
{
    if (source.isNull())
        return {};
    QImage image;
    if (source.hasAlphaChannel()) {
        // Straight (non-premultiplied) alpha keeps the colour values intact.
        image = source.convertToFormat(QImage::Format_ARGB32);
        // Relabelling the format converts nothing, so the alpha bits are filled in by hand first.
        // A half-transparent red 0x80FF0000 ends up as full red, not darkened.
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= kOpaque;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    } else {
        image = source.convertToFormat(QImage::Format_RGB32);
    }
    // Drops the colour space tag without changing any pixel value.
    image.setColorSpace(QColorSpace());
    return image;
}

} // namespace qtpixels

Bitmap::Bitmap() : impl_(std::make_shared<Impl>())
{
}

// A width or height of zero or less leaves the picture null; kNoColour as the fill gives black.
Bitmap::Bitmap(int width, int height, Colour fill) : impl_(std::make_shared<Impl>())
{
    if (width <= 0 || height <= 0)
        return;
    impl_->image = QImage(width, height, QImage::Format_RGB32);
    impl_->image.fill(qtpixels::FromColour(fill == kNoColour ? Rgb(0, 0, 0) : fill));
}

Bitmap::~Bitmap() = default;

// A moved-from source has no Impl, so copying it gives a null picture.
Bitmap::Bitmap(const Bitmap& other) : impl_(std::make_shared<Impl>(other.impl_ ? *other.impl_ : Impl{}))
{
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (this != &other)
        impl_ = std::make_shared<Impl>(other.impl_ ? *other.impl_ : Impl{});
    return *this;
}

Bitmap::Bitmap(Bitmap&&) noexcept = default;
Bitmap& Bitmap::operator=(Bitmap&&) noexcept = default;

// Gives this object an Impl of its own, also after a move has left it without one.
void Bitmap::Detach()
{
    if (!impl_)
        impl_ = std::make_shared<Impl>();
    else if (impl_.use_count() > 1)
        impl_ = std::make_shared<Impl>(*impl_);
}

Bitmap Bitmap::FromResource(int id)
{
    // Each picture is decoded once a process: a main window made again (the
    // tests and the fuzz targets make hundreds) shares the pixels, and the
    // first drawing into a copy detaches it.
    static std::mutex mutex;
    static std::map<int, QImage> decoded;
    const std::lock_guard lock(mutex);
    // The lock is held through decoding, so two threads cannot decode the same id twice. A failure
    // is not stored: the next call tries again.
    auto it = decoded.find(id);
    if (it == decoded.end()) {
        const SkinPicture picture = SkinPictureData(id);
        if (picture.width <= 0 || picture.height <= 0)
            return {};
        QImage image(picture.width, picture.height, QImage::Format_RGB32);
        if (image.isNull() ||
            !skinpixels::Decode(picture.coded, picture.width, picture.height,
                                reinterpret_cast<std::uint32_t*>(image.bits()), image.bytesPerLine() / 4))
            return {};
        // Decoded once: the coded form is not read again.
        ReleaseResidentPages(picture.coded);
        it = decoded.emplace(id, std::move(image)).first;
    }
    Bitmap b;
    b.impl_->image = it->second;
    return b;
}

Bitmap Bitmap::FromFile(const std::string& path)
{
    Bitmap b;
    b.impl_->image = qtpixels::ToRgb32(QImage(QFile::decodeName(path.c_str())));
    return b;
}

// The view borrows the parent's memory, so the parent's pixels must outlive it and stay where they
// are. An area that reaches outside the parent gives a null view rather than a clipped one. In a
// parent 100 pixels wide, left 10 and top 2 start at byte 2 * 400 + 10 * 4 = 840.
Bitmap Bitmap::View(Bitmap& parent, const Rect& area)
{
    Bitmap view;
    QImage* image = qtpixels::MutableImageOf(parent);
    if (image == nullptr || area.IsEmpty() || area.Intersect(parent.Bounds()) != area)
        return view;
    // bits() first: the parent must own its pixels before they are shared.
    uchar* first = image->bits() + area.top * image->bytesPerLine() + area.left * 4;
    view.impl_->image = QImage(first, area.Width(), area.Height(), image->bytesPerLine(), QImage::Format_RGB32);
    return view;
}

bool Bitmap::IsNull() const
{
    return qtpixels::ImageOf(*this) == nullptr;
}

int Bitmap::Width() const
{
    const QImage* image = qtpixels::ImageOf(*this);
    return image != nullptr ? image->width() : 0;
}

int Bitmap::Height() const
{
    const QImage* image = qtpixels::ImageOf(*this);
    return image != nullptr ? image->height() : 0;
}

Colour Bitmap::Pixel(int x, int y) const
{
    const QImage* image = qtpixels::ImageOf(*this);
    if (image == nullptr || x < 0 || y < 0 || x >= image->width() || y >= image->height())
        return kNoColour;
    const QRgb* line = reinterpret_cast<const QRgb*>(image->constScanLine(y));
    return qtpixels::ToColour(line[x]);
}

void Bitmap::SetPixel(int x, int y, Colour c)
{
    // Tested before detaching, so drawing with no colour never costs a copy.
    if (c == kNoColour)
        return;
    Detach();
    QImage* image = qtpixels::MutableImageOf(*this);
    if (image == nullptr || x < 0 || y < 0 || x >= image->width() || y >= image->height())
        return;
    QRgb* line = reinterpret_cast<QRgb*>(image->scanLine(y));
    line[x] = qtpixels::FromColour(c);
}

bool Bitmap::SavePng(const std::string& path) const
{
    const QImage* image = qtpixels::ImageOf(*this);
    return image != nullptr && image->save(QFile::decodeName(path.c_str()), "PNG");
}
