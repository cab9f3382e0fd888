#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The form the skin pictures are embedded in: rows of 24-bit pixels coded as
// runs, so that loading a picture is one pass over its bytes (decoding the
// PNGs of the panel backgrounds took a large part of the start). Each row is
// a sequence of tokens, none reaching past the row's end:
//
//     0x00-0x3F  n = token + 1 literal pixels follow, 3 bytes each (R, G, B)
//     0x40-0x7F  n = token - 0x3F pixels repeat the pixel before them
//     0x80-0xFF  n = token - 0x7F pixels copy the row above (never in row 0)
//
// "The pixel before" the first of a row is the last of the row above (black
// before row 0). Pixels are 0xRRGGBB values; what decodes is 0xFFRRGGBB,
// the layout of an opaque 32-bit image.
namespace skinpixels {

// The coded form of a width x height picture, `pixels` row after row (the
// top byte of each value is ignored).
std::vector<std::uint8_t> Encode(std::span<const std::uint32_t> pixels, int width, int height);

// Decodes into `rows`, `stride` values from one row to the next. False, with
// `rows` partly written, when the coded form does not describe exactly such
// a picture.
bool Decode(std::span<const std::uint8_t> coded, int width, int height, std::uint32_t* rows, std::ptrdiff_t stride);

} // namespace skinpixels
