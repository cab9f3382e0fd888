// Any byte stream from the line goes through the assembler and dispatcher
// without a crash, and every reply that reaches a handler names one of the
// sixteen loudspeakers.
#include "comm/FrameAssembler.h"
#include "comm/FrameDispatcher.h"
#include "comm/LineClient.h"

#include <cstdlib>

namespace {

class CheckingClient final : public ILineClient {
public:
    void OnStatusReply(int device, std::span<const std::uint8_t, 8>) override { Check(device); }
    void OnInfoBlockReply(int device, std::span<const std::uint8_t, 26>) override { Check(device); }
    void OnSettingsBlockReply(int device, std::span<const std::uint8_t, 36>) override { Check(device); }
    void OnIdentifyReply(int device, std::uint8_t model) override
    {
        Check(device);
        if (model > 7)
            std::abort();
    }

private:
    static void Check(int device)
    {
        if (device < 0 || device > 15)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckingClient client;
    CFrameDispatcher dispatcher(client);
    CFrameAssembler assembler;
    for (std::size_t i = 0; i < size; ++i) {
        if (assembler.Feed(data[i]))
            dispatcher.Dispatch(assembler.Frame());
    }
    return 0;
}
