#pragma once

#include "tools/linesim/SimOptions.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The loudspeakers' side of the two transfers: taking a dump (attention,
// header, data packets, EOF, each checked and answered with ACK, NAK or
// CANCEL and an error code) and a loader that prompts with '<', takes
// 132-byte blocks and answers each with a single byte. Faults come from the
// options; what arrived can be written to a file.
class CSimTransfers {
public:
    static constexpr int kPromptMs = 500;
    // More than any loudspeaker's memories.
    static constexpr std::uint32_t kMaxChunk = 1u << 20;

    // Sends bytes to the editor; `note` goes into the log.
    using Emit = std::function<void(std::vector<std::uint8_t> bytes, std::string_view note)>;
    using Note = std::function<void(std::string_view text)>;

    CSimTransfers(const SimOptions& options, Emit emit, Note note);

    // An attention to loudspeaker `id` of `group`: it acknowledges and becomes
    // the partner of a dump.
    void OnAttention(std::uint8_t id, std::uint8_t group);
    // A file-dump message, EOF or CANCEL; false when it is not for the partner.
    bool OnUniversal(std::span<const std::uint8_t> frame);
    // A byte outside any frame of the parser (`inFrame` false) may start the
    // loader's transfer; once it runs every byte is the loader's. True when
    // the loader took the byte.
    bool TakeLoaderByte(std::uint8_t byte, bool inFrame);
    // Prompts with '<' while the loader waits.
    void Tick(std::int64_t nowMs);

    // The loudspeaker sits in its loader and answers no frame.
    bool InLoader(int id) const;
    bool LoaderReceiving() const { return loader_ == Loader::Receiving; }

private:
    enum class Loader { Off, Waiting, Receiving };

    void OnHeader(std::span<const std::uint8_t> frame);
    void OnPacket(std::span<const std::uint8_t> frame);
    void OnEof();
    void Handshake(std::uint8_t subId, std::uint8_t value, std::string_view note);
    void Cancel(std::uint8_t code, std::string_view why);
    void Answer(std::vector<std::uint8_t> bytes, std::string_view note);
    void OnBlock();
    void ResetLoader(Loader state);
    void WriteReceived(std::span<const std::uint8_t> bytes) const;

    Emit emit_;
    Note note_;
    std::vector<int> naks_;
    int cancelCode_;
    int cancelAt_;
    int verifyFailAt_;
    int answersLeft_;
    int loaderId_;
    std::string receivedPath_;

    // The dump in progress.
    int partner_ = -1;
    bool inChunk_ = false;
    std::vector<std::uint8_t> tag_;
    std::uint32_t length_ = 0;
    std::vector<std::uint8_t> chunk_;
    std::uint8_t expectedPacket_ = 0;
    int errors_ = 0;
    int packetsSeen_ = 0;
    std::vector<std::uint8_t> dumpImage_;

    // The loader.
    Loader loader_ = Loader::Off;
    std::int64_t nextPromptMs_ = 0;
    bool memorySelected_ = false;
    std::vector<std::uint8_t> block_;
    int blocksSeen_ = 0;
    std::vector<std::uint8_t> flash_;
};
