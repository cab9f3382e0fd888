#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The mute and solo rules of the system. Soloing one loudspeaker mutes all
// the others; a press on MUTE or SOLO toggles by the loudspeaker's mode,
// never by the key's own state. The rules change the modes (0 playing,
// 1 muted, 2 soloed) of the found loudspeakers and the solo count, and say
// which mute messages go out, in order.
namespace mutesolo {

inline constexpr int kAll = -1;

struct Message {
    int slot = kAll; // kAll: every loudspeaker of every group
    bool muted = false;
    friend bool operator==(const Message&, const Message&) = default;
};

// MUTE of loudspeaker i was pressed; i must index `modes`.
std::vector<Message> Mute(std::span<std::int32_t> modes, int& soloCount, int i);
// SOLO of loudspeaker i was pressed.
std::vector<Message> Solo(std::span<std::int32_t> modes, int& soloCount, int i);

} // namespace mutesolo
