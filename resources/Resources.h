#pragma once

#include <span>
#include <string_view>

// The program's embedded resources. Both are generated at build time: the
// skin pictures by trx-skingen, the font files from the system's font
// packages by trx-embed.

// Skin picture `id` in the coded form of resources/SkinPixels.h; no bytes
// and no size when the program has no such picture.
struct SkinPicture {
    int width = 0;
    int height = 0;
    std::span<const unsigned char> coded;
};
SkinPicture SkinPictureData(int id);

// TrueType bytes of an embedded font file by its file name
// ("DejaVuSans.ttf"), empty when not embedded.
std::span<const unsigned char> FontFileData(std::string_view fileName);
