#include "comm/FirmwareLoader.h"

#include "comm/Frames.h"

#include <algorithm>
#include <utility>

CFirmwareLoader::CFirmwareLoader(std::vector<std::uint8_t> image, std::uint8_t memory)
    : image_(std::move(image)), memory_(memory)
{
}

std::array<std::uint8_t, CFirmwareLoader::kBlockSize> CFirmwareLoader::Block(std::span<const std::uint8_t> image,
                                                                             std::size_t offset)
{
    std::array<std::uint8_t, kBlockSize> block{};
    block[0] = kBlockStart;
    // Offset 384 goes out as 01 80. The last block of a 65536-byte image starts at 65408, which
    // still fits the two bytes.
    block[1] = static_cast<std::uint8_t>((offset >> 8) & 0xFF);
    block[2] = static_cast<std::uint8_t>(offset & 0xFF);
    std::uint8_t sum = 0;
    // The sum covers the 128 data bytes, padding included, modulo 256; a 200-byte image has 56
    // bytes of 0xFF in its second block.
    for (std::size_t i = 0; i < kBlockData; ++i) {
        const std::size_t at = offset + i;
        const std::uint8_t b = at < image.size() ? image[at] : 0xFF;
        block[3 + i] = b;
        sum = static_cast<std::uint8_t>(sum + b);
    }
    block[kBlockSize - 1] = sum;
    return block;
}

void CFirmwareLoader::Start(std::int64_t nowMs, std::int64_t promptWaitMs)
{
    promptWaitMs_ = promptWaitMs;
    running_ = true;
    answered_ = false;
    inFrame_ = false;
    offset_ = 0;
    lastHeard_ = nowMs;
}

void CFirmwareLoader::AppendBlock(std::vector<std::uint8_t>& out) const
{
    const auto block = Block(image_, offset_);
    out.insert(out.end(), block.begin(), block.end());
}

CFirmwareLoader::Reply CFirmwareLoader::End(Ending ending, std::vector<std::uint8_t> write)
{
    running_ = false;
    Reply reply;
    reply.write = std::move(write);
    reply.ending = ending;
    return reply;
}

CFirmwareLoader::Reply CFirmwareLoader::OnLoaderByte(std::uint8_t byte, std::int64_t nowMs)
{
    if (!running_)
        return {};
    // A late reply of another loudspeaker may still be on its way; its bytes
    // could pass for control bytes.
    if (byte == frames::kStart)
        inFrame_ = true;
    if (inFrame_) {
        inFrame_ = byte != frames::kEnd;
        return {};
    }
    Reply reply;
    switch (byte) {
    case kReady:
        lastHeard_ = nowMs;
        answered_ = true;
        reply.progress = Progress::Restart;
        reply.write.push_back(memory_);
        offset_ = 0;
        AppendBlock(reply.write);
        return reply;
    case kBlockOk:
        lastHeard_ = nowMs;
        // With a 200-byte image the first acknowledge moves to 128 and sends a block; the second
        // reaches 256 and ends the transfer.
        offset_ += kBlockData;
        if (offset_ >= image_.size()) {
            Reply end = End(Ending::Complete, {kEnd});
            end.progress = Progress::Step;
            return end;
        }
        reply.progress = Progress::Step;
        AppendBlock(reply.write);
        return reply;
    case kBlockWrong:
        lastHeard_ = nowMs;
        // offset_ has not moved, so this is the same block again.
        AppendBlock(reply.write);
        return reply;
    case kVerifyFailed:
        return End(Ending::VerifyFailed);
    case kNoMemory:
        return End(Ending::NoMemory);
    default:
        return {};
    }
}

std::optional<CFirmwareLoader::Ending> CFirmwareLoader::Tick(std::int64_t nowMs)
{
    if (!running_)
        return std::nullopt;
    if (!answered_) {
        if (promptWaitMs_ <= 0 || nowMs - lastHeard_ < promptWaitMs_)
            return std::nullopt;
        running_ = false;
        return Ending::NoPrompt;
    }
    if (nowMs - lastHeard_ < kAnswerTimeoutMs)
        return std::nullopt;
    running_ = false;
    return Ending::TimedOut;
}
