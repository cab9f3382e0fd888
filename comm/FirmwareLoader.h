#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Feeds a firmware image to a loudspeaker's loader in 128-byte blocks. The
// loader speaks in single control bytes, not frames: each one it sends
// triggers the next block, a repeat or the end. OnLoaderByte returns what to
// write and what the progress bar and the dialog should do.
class CFirmwareLoader {
public:
    static constexpr std::size_t kBlockData = 128;
    // '>', offset bits 8..15, offset bits 0..7, the data, the checksum.
    static constexpr std::size_t kBlockSize = kBlockData + 4;
    static constexpr std::size_t kMaxImage = 65536;
    // Once the loader has answered, a wait for its next byte ends after
    // this long. Its first '<' is awaited as long as Start was told: the
    // loudspeaker may still have to be put into its loader.
    static constexpr int kAnswerTimeoutMs = 3000;

    static constexpr std::uint8_t kReady = 0x3C;
    static constexpr std::uint8_t kBlockOk = 0x06;
    static constexpr std::uint8_t kBlockWrong = 0x15;
    static constexpr std::uint8_t kVerifyFailed = 0x18;
    static constexpr std::uint8_t kNoMemory = 0x1B;
    static constexpr std::uint8_t kBlockStart = 0x3E;
    static constexpr std::uint8_t kEnd = 0x04;

    // NoPrompt: the loader's first '<' did not come within the wait.
    enum class Ending { Complete, VerifyFailed, NoMemory, TimedOut, NoPrompt };
    enum class Progress { None, Restart, Step };
    struct Reply {
        std::vector<std::uint8_t> write;
        // Restart: range 0 .. ProgressHigh(), position 0, step 1.
        Progress progress = Progress::None;
        std::optional<Ending> ending;
    };

    // The image must hold 1 to 65536 bytes.
    explicit CFirmwareLoader(std::vector<std::uint8_t> image, std::uint8_t memory = 0);

    // Waiting for the loader's '<' from now on: for `promptWaitMs` at most,
    // or without end for 0 (until the user cancels).
    void Start(std::int64_t nowMs, std::int64_t promptWaitMs = 0);
    Reply OnLoaderByte(std::uint8_t byte, std::int64_t nowMs);
    // The time-out, once the loader stayed silent for too long.
    std::optional<Ending> Tick(std::int64_t nowMs);

    bool IsRunning() const { return running_; }
    // The loader has sent its '<'.
    bool HasAnswered() const { return answered_; }
    // The bar's top: one step per block acknowledged but the last, never 0
    // (an empty range would show a busy bar).
    int ProgressHigh() const { return std::max(1, static_cast<int>(image_.size() / kBlockData)); }
    std::size_t Offset() const { return offset_; }

    // The block at `offset`: image bytes, 0xFF past the end, the additive checksum.
    static std::array<std::uint8_t, kBlockSize> Block(std::span<const std::uint8_t> image, std::size_t offset);

private:
    void AppendBlock(std::vector<std::uint8_t>& out) const;
    Reply End(Ending ending, std::vector<std::uint8_t> write = {});

    const std::vector<std::uint8_t> image_;
    const std::uint8_t memory_;
    std::size_t offset_ = 0;
    bool running_ = false;
    bool answered_ = false;
    // Inside a frame that another loudspeaker sends: not the loader's bytes.
    bool inFrame_ = false;
    std::int64_t lastHeard_ = 0;
    std::int64_t promptWaitMs_ = 0;
};
