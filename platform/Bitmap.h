#pragma once

#include "base/Geometry.h"

#include <memory>
#include <string>

// A 24-bit colour picture owned by value semantics (copies share pixels until
// one of them is drawn into). Drawing into it goes through DrawContext.
class Bitmap {
public:
    Bitmap();
    Bitmap(int width, int height, Colour fill = Rgb(0, 0, 0));
    ~Bitmap();
    Bitmap(const Bitmap&);
    Bitmap& operator=(const Bitmap&);
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;

    // Picture number `id` from the program's embedded resources, or a null
    // bitmap when there is none.
    static Bitmap FromResource(int id);
    // Reads a PNG/BMP file (tests and tools); null on failure.
    static Bitmap FromFile(const std::string& path);
    // The pixels of `area` of `parent` themselves, so that drawing into the
    // view draws into the parent: null unless the parent holds all of `area`.
    // Valid while the parent keeps its pixels (is not resized, replaced or
    // copied into); a copy of the view owns its pixels once drawn into.
    static Bitmap View(Bitmap& parent, const Rect& area);

    bool IsNull() const;
    int Width() const;
    int Height() const;
    Rect Bounds() const { return {0, 0, Width(), Height()}; }

    // Out-of-range reads give kNoColour, like the window system's CLR_INVALID.
    Colour Pixel(int x, int y) const;
    void SetPixel(int x, int y, Colour c);

    bool SavePng(const std::string& path) const;

    struct Impl;
    Impl* impl() const { return impl_.get(); }

private:
    std::shared_ptr<Impl> impl_;
    void Detach();
};
