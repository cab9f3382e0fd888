/*
 * Checks the compact coding of skin pictures in both directions: Encode turns pixels into bytes,
 * and Decode must restore each pixel with an opaque top byte, or refuse bytes that do not fit the
 * given size. Generated pictures exercise the coding, and the embedded catalogue is then loaded
 * through the same resources the program uses.
 */
#include "resources/SkinPixels.h"

#include "platform/Bitmap.h"
#include "resources/Resources.h"
#include "resources/SkinCatalogue.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Pixels = std::vector<std::uint32_t>;

// The pixels lie row by row without padding, width times height of them.
struct Picture {
    const char* what;
    int width;
    int height;
    Pixels pixels;
};

// Pictures that take each kind of run to its limits and past them.
std::vector<Picture> Pictures()
{
    std::vector<Picture> all;
    all.push_back({"one pixel", 1, 1, {0x123456}});
    all.push_back({"flat, runs longer than one token", 300, 3, Pixels(900, 0x808080)});
    // The value depends on the column alone: column 5 is 0x050505 in all four rows, while
    // neighbours in a row always differ.
    Pixels gradient(200 * 4);
    for (std::size_t i = 0; i < gradient.size(); ++i)
        gradient[i] = static_cast<std::uint32_t>(i % 200) * 0x010101u;
    all.push_back({"rows equal to the row above, no pixel equal to the one before", 200, 4, gradient});
    Pixels noise(97 * 5);
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::uint32_t& p : noise)
        p = random() & 0xFFFFFFu;
    all.push_back({"noise: literals only", 97, 5, noise});
    Pixels mixed(130 * 3, 0x0000FF);
    // Index 64 lies inside row 0, and 260 = 2 * 130 is the first pixel of row 2.
    mixed[64] = 0xFF0000;
    mixed[130 + 64] = 0x00FF00; // breaks the run of the row above
    mixed[260] = 0xFFFFFF;
    all.push_back({"a run broken by single pixels", 130, 3, mixed});
    Pixels black(4, 0xFF000000u); // the top byte is no part of the colour
    all.push_back({"black from the start", 2, 2, black});
    return all;
}

TEST(SkinPixels, DecodeGivesBackEveryPixelOpaque)
{
    for (const Picture& p : Pictures()) {
        const std::vector<std::uint8_t> coded = skinpixels::Encode(p.pixels, p.width, p.height);
        // Decoded into a wider buffer: the stride is honoured, the margin untouched.
        const int stride = p.width + 3;
        // The marker fills the whole buffer first. For the one-pixel picture the stride is 4, so
        // columns 1 to 3 must still hold it after decoding.
        Pixels rows(static_cast<std::size_t>(stride) * static_cast<std::size_t>(p.height), 0xDEADBEEF);
        ASSERT_TRUE(skinpixels::Decode(coded, p.width, p.height, rows.data(), stride)) << p.what;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < stride; ++x) {
                const std::uint32_t got = rows[static_cast<std::size_t>(y * stride + x)];
                // Inside the picture the top byte is forced to FF: 0x123456 comes back as
                // 0xFF123456.
                const std::uint32_t want =
                    x < p.width ? 0xFF000000u | p.pixels[static_cast<std::size_t>(y * p.width + x)] : 0xDEADBEEFu;
                ASSERT_EQ(got, want) << p.what << " at " << x << "," << y;
            }
        }
    }
}

TEST(SkinPixels, MalformedCodeIsRefused)
{
    const Pixels flat(8, 0x102030);
    const std::vector<std::uint8_t> good = skinpixels::Encode(flat, 4, 2);
    Pixels rows(8);
    ASSERT_TRUE(skinpixels::Decode(good, 4, 2, rows.data(), 4));
    // All of these are decoded as 4 by 2, the size just accepted for the good code, so a refusal
    // is due to the bytes alone.
    const struct {
        const char* what;
        std::vector<std::uint8_t> coded;
    } cases[] = {
        {"nothing", {}},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"bytes left over",
         [&] {
             std::vector<std::uint8_t> longer = good;
             longer.push_back(0x40);
             return longer;
         }()},
        {"the row above in the first row", {0x83}},
        {"a repeat past the row's end", {0x00, 1, 2, 3, 0x43}},
        {"a literal without its bytes", {0x03, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(skinpixels::Decode(c.coded, 4, 2, rows.data(), 4)) << c.what;
    // Valid bytes do not help when the width is zero.
    EXPECT_FALSE(skinpixels::Decode(good, 0, 2, rows.data(), 4));
}

// Every picture of the catalogue is embedded and loads at the catalogue's
// size; an unknown number loads nothing.
TEST(SkinPixels, EveryCataloguePictureLoadsAtItsSize)
{
    for (const skin::Picture* entry : skin::kPictures) {
        // The size is checked on the coded picture and again on the Bitmap made from it, so a
        // mismatch shows at which step it arose.
        const SkinPicture picture = SkinPictureData(entry->id);
        const Bitmap bitmap = Bitmap::FromResource(entry->id);
        EXPECT_EQ(picture.width, entry->Width()) << entry->id;
        EXPECT_EQ(picture.height, entry->Height()) << entry->id;
        EXPECT_EQ(bitmap.Width(), picture.width) << entry->id;
        EXPECT_EQ(bitmap.Height(), picture.height) << entry->id;
    }
    EXPECT_TRUE(Bitmap::FromResource(1).IsNull());
}

} // namespace
