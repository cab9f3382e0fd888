/*
 * Applies one MUTE or SOLO press to the caller's modes and solo count, both changed in place, and
 * returns the messages that tell the loudspeakers. A message to every loudspeaker comes before the
 * one for slot i, which is its exception.
 */
#include "model/MuteSolo.h"

#include "model/LoudspeakerData.h"

#include <algorithm>

namespace mutesolo {

namespace {

void SetAll(std::span<std::int32_t> modes, std::int32_t mode)
{
    std::fill(modes.begin(), modes.end(), mode);
}

} // namespace

std::vector<Message> Mute(std::span<std::int32_t> modes, int& soloCount, int i)
{
    std::vector<Message> sent;
    std::int32_t& mode = modes[static_cast<std::size_t>(i)];
    if (mode == kModeMuted) {
        // Un-muted while others are soloed, it joins them.
        if (soloCount == 0) {
            mode = kModePlaying;
        } else {
            mode = kModeSoloed;
            ++soloCount;
        }
        sent.push_back({i, false});
        return sent;
    }
    if (mode == kModeSoloed) {
        // Ending the last solo sets everyone playing, this slot included; it is muted afterwards.
        if (soloCount == 1) {
            SetAll(modes, kModePlaying);
            sent.push_back({kAll, false});
        }
        --soloCount;
    }
    mode = kModeMuted;
    sent.push_back({i, true});
    return sent;
}

std::vector<Message> Solo(std::span<std::int32_t> modes, int& soloCount, int i)
{
    std::vector<Message> sent;
    // A reference into `modes`, so SetAll overwrites it as well; slot i's own mode must be set
    // after that call.
    std::int32_t& mode = modes[static_cast<std::size_t>(i)];
    if (mode == kModeSoloed) {
        if (soloCount == 1) {
            SetAll(modes, kModePlaying);
            sent.push_back({kAll, false});
        } else {
            // Others stay soloed: modes 2, 2, 1 with slot 0 pressed become 1, 2, 1.
            mode = kModeMuted;
            sent.push_back({i, true});
        }
        --soloCount;
        return sent;
    }
    if (soloCount == 0) {
        SetAll(modes, kModeMuted);
        sent.push_back({kAll, true});
    }
    mode = kModeSoloed;
    ++soloCount;
    sent.push_back({i, false});
    return sent;
}

} // namespace mutesolo
