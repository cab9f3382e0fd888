#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Turns received bytes into frames from 0xF0 to 0xF7. Bytes outside a frame
// are discarded, a second 0xF0 restarts the frame, and a frame that outgrows
// the buffer is dropped until the next 0xF0.
class CFrameAssembler {
public:
    static constexpr std::size_t kBufferSize = 220;

    // Returns true when `byte` completed a frame; Frame() then holds it until
    // the next Feed.
    bool Feed(std::uint8_t byte);
    std::span<const std::uint8_t> Frame() const { return {buffer_.data(), complete_ ? index_ : 0}; }
    // Forgets a partly received frame.
    void Reset();

private:
    std::array<std::uint8_t, kBufferSize> buffer_{};
    std::size_t index_ = 0;
    bool inFrame_ = false;
    bool complete_ = false;
};
