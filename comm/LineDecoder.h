#pragma once

#include "comm/LineObserver.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Frames and bytes of the line in words: which message a frame is, who it
// is for and what it carries, in the units the editor shows. Everything
// that knows where a message keeps its bytes is in LineDecoder.cpp.
namespace linedecode {

enum class Direction : std::uint8_t { None, Sent, Received };

// What a row is, for the monitor's filters.
enum class Kind : std::uint8_t {
    Message,
    StatusRequest,
    StatusReply,
    // Dump frames and the loader's bytes.
    Transfer,
    // A frame the editor would drop or that is not what it claims.
    Malformed,
    // Bytes outside any frame.
    Stray,
    Event,
};

struct Decoded {
    Kind kind = Kind::Message;
    // -1 when the row names no device or group; 0x7F for every one.
    int device = -1;
    int group = -1;
    std::string name;
    std::string fields;
    // Shown marked: malformed frames, stray bytes, the line's troubles.
    bool marked = false;
};

// The text of a settings parameter with its value: "EQ3 gain = +3 dB". The
// tables that turn values into units belong to the loudspeaker data; without
// them the decoder names numbers only ("parameter 12 = 21").
struct ValueTexts {
    std::function<std::string(int parameter, int value)> setting;
};

// What the decoder has learnt from earlier frames: the model code of each
// loudspeaker that identified itself (-1 unknown), for its status lamps.
struct Context {
    int models[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// One whole frame, 0xF0 to 0xF7.
Decoded DecodeFrame(std::span<const std::uint8_t> frame, Direction direction, const ValueTexts& texts,
                    const Context& context = {});
// Bytes outside any frame.
Decoded DecodeStray(std::span<const std::uint8_t> bytes);
// A frame cut short by a new 0xF0, or one longer than any the editor reads.
Decoded DecodeBroken(std::span<const std::uint8_t> bytes, bool overlong);
// What the editor writes to a loudspeaker's loader in one go (a block, the
// memory selector or the end byte) and one answer of the loader.
Decoded DecodeLoaderWrite(std::span<const std::uint8_t> bytes);
// One write to the loader split into those items: the memory selector and
// the first block go out together.
std::vector<std::span<const std::uint8_t>> LoaderItems(std::span<const std::uint8_t> bytes);
Decoded DecodeLoaderByte(std::uint8_t byte);
Decoded DecodeEvent(const LineEvent& event);

// Notes the model code of an identify reply in `context`.
void Learn(std::span<const std::uint8_t> frame, Direction direction, Context& context);

// The bytes in hex, "F0 31 ... F7"; past `limit` bytes the rest is summed up
// as " ... (137 bytes)".
std::string Hex(std::span<const std::uint8_t> bytes, std::size_t limit = 64);
// "Settings value: EQ3 gain = +3 dB".
std::string Text(const Decoded& decoded);

} // namespace linedecode
