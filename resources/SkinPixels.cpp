/*
 * Turns rows of pixels into run tokens and back in one forward pass. Encode picks the longer of
 * two runs at each position and falls back to literals; Decode replays the tokens without any
 * table. Both keep the same running state, the pixel last produced, which carries over from one
 * row to the next, so a change to how one side updates it must be made on the other too.
 */
#include "resources/SkinPixels.h"

#include <algorithm>

namespace skinpixels {

namespace {

constexpr std::uint32_t kColour = 0x00FFFFFFu;
constexpr std::uint32_t kOpaque = 0xFF000000u;
// A token stores its count less one on top of its base, so 0x40 repeats become 0x40 + 0x3F = 0x7F,
// just below kAbove. A larger limit would spill into the next kind of token.
constexpr int kMaxLiteral = 0x40;
constexpr int kMaxRepeat = 0x40;
constexpr int kMaxAbove = 0x80;
constexpr std::uint8_t kRepeat = 0x40;
constexpr std::uint8_t kAbove = 0x80;

// How many pixels from x on equal `match(i)`, up to `limit`.
template <typename Match> int RunLength(int x, int width, int limit, Match match)
{
    int n = 0;
    while (x + n < width && n < limit && match(x + n))
        ++n;
    return n;
}

} // namespace

std::vector<std::uint8_t> Encode(std::span<const std::uint32_t> pixels, int width, int height)
{
    std::vector<std::uint8_t> out;
    // A bad size or too few pixels gives an empty result; pixels beyond width * height are
    // ignored.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return out;
    const auto at = [&](int x, int y) {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] &
               kColour;
    };
    std::uint32_t before = 0;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        // Runs of the row above or of the pixel before, whichever is longer;
        // literals where neither applies.
        const auto above = [&](int i) { return y > 0 && at(i, y) == at(i, y - 1); };
        while (x < width) {
            const int up = RunLength(x, width, kMaxAbove, above);
            const int same = RunLength(x, width, kMaxRepeat, [&](int i) { return at(i, y) == before; });
            // A tie goes to the row above. Two rows of four red pixels code as 00 FF 00 00, 42,
            // then 83: one literal, three repeats, four copied.
            if (up > 0 && up >= same) {
                out.push_back(static_cast<std::uint8_t>(kAbove + up - 1));
                x += up;
                before = at(x - 1, y);
                continue;
            }
            if (same > 0) {
                out.push_back(static_cast<std::uint8_t>(kRepeat + same - 1));
                x += same;
                continue;
            }
            int n = 1;
            // The first pixel matched neither run, so it is taken unasked; the literal ends where
            // either kind of run could start again.
            while (x + n < width && n < kMaxLiteral && !above(x + n) && at(x + n, y) != at(x + n - 1, y))
                ++n;
            out.push_back(static_cast<std::uint8_t>(n - 1));
            for (int i = x; i < x + n; ++i) {
                const std::uint32_t p = at(i, y);
                out.push_back(static_cast<std::uint8_t>(p >> 16));
                out.push_back(static_cast<std::uint8_t>(p >> 8));
                out.push_back(static_cast<std::uint8_t>(p));
            }
            x += n;
            before = at(x - 1, y);
        }
    }
    return out;
}

bool Decode(std::span<const std::uint8_t> coded, int width, int height, std::uint32_t* rows, std::ptrdiff_t stride)
{
    if (width <= 0 || height <= 0 || rows == nullptr)
        return false;
    const std::uint8_t* in = coded.data();
    const std::uint8_t* const end = in + coded.size();
    // Matches Encode's starting black, with the opaque byte already set because repeats copy this
    // value as it is.
    std::uint32_t before = kOpaque;
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rows + y * stride;
        const std::uint32_t* up = y > 0 ? row - stride : nullptr;
        int x = 0;
        while (x < width) {
            if (in == end)
                return false;
            const std::uint8_t token = *in++;
            if (token >= kAbove) {
                const int n = token - kAbove + 1;
                // Counts are checked before anything is written, so a token can't run past its row
                // or copy from above row 0.
                if (up == nullptr || n > width - x)
                    return false;
                std::copy(up + x, up + x + n, row + x);
                x += n;
                before = row[x - 1];
            } else if (token >= kRepeat) {
                const int n = token - kRepeat + 1;
                if (n > width - x)
                    return false;
                std::fill(row + x, row + x + n, before);
                x += n;
            } else {
                const int n = token + 1;
                if (n > width - x || end - in < 3 * n)
                    return false;
                for (int i = 0; i < n; ++i, in += 3)
                    row[x + i] = kOpaque | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
                x += n;
                before = row[x - 1];
            }
        }
    }
    // Bytes left over after the last row also make the picture wrong.
    return in == end;
}

} // namespace skinpixels
