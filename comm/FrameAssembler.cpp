/*
 * Collects one frame at a time in a fixed buffer, with its start and end bytes kept.
 */
#include "comm/FrameAssembler.h"

#include "comm/Frames.h"

bool CFrameAssembler::Feed(std::uint8_t byte)
{
    if (complete_) {
        complete_ = false;
        index_ = 0;
    }
    if (byte == frames::kStart) {
        inFrame_ = true;
        index_ = 0;
    }
    if (!inFrame_)
        return false;
    // Checked before storing: 220 bytes fit, and a 221st drops the frame.
    if (index_ == buffer_.size()) {
        Reset();
        return false;
    }
    buffer_[index_++] = byte;
    if (byte != frames::kEnd)
        return false;
    inFrame_ = false;
    complete_ = true;
    return true;
}

void CFrameAssembler::Reset()
{
    index_ = 0;
    inFrame_ = false;
    complete_ = false;
}
