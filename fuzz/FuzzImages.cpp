// Dump and firmware images go through the editor's own File menu commands
// (Send Dump..., Update Firmware...) with the fake dialogs answering with the
// file: the loader checks the image whole, and one that passes is sent to
// the simulated loudspeaker on the fake line, which answers it as a real one
// would or with the fault the input asks for, until the progress dialog
// closes. Then the window is painted.
//
// The first two bytes say how, the rest is the image:
//   byte 0  bit 0: a firmware image (else a dump image); bits 1-2: the
//           loudspeaker answers everything (0), answers one packet or block
//           with NAK (1), cancels the dump or fails the verification of a
//           block (2), or stops answering after some answers (3)
//           bit 3: the input itself answers instead (below)
//   byte 1  which packet, block or answer that is, and the cancel code
//
// With bit 3 the image is bytes 2 and 3 long (little-endian, at most what
// is left) and everything after it is what the loudspeaker side answers once
// the transfer starts (a dump's scan is still answered by the simulator): to
// each write of the editor the next piece, a length byte (0 to 63: that many
// bytes follow; from 64 on, nothing is answered this time) and its bytes.
#include "fuzz/FuzzConsole.h"
#include "tools/linesim/LineSimulator.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeader = 2;
constexpr int kStepMs = 5;
// Far longer than any transfer of an input's size takes, its time-outs
// included.
constexpr int kLimitMs = 60000;

// The loader takes a dump only from a file with its own extension.
const std::string& ImagePath(bool firmware)
{
    static const std::string stem =
        (FuzzScratchFolder() / ("trx-fuzz-images-" + std::to_string(::getpid()))).string();
    static const std::string dump = stem + ".kmw";
    static const std::string image = stem + ".bin";
    return firmware ? image : dump;
}

void WriteInput(const std::string& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
}

SimOptions LineFor(bool firmware, int fault, std::uint8_t which)
{
    SimOptions options;
    options.count = 1;
    if (firmware)
        options.loader = 0;
    const int at = 1 + which % 8;
    switch (fault) {
    case 1:
        options.naks = {at};
        break;
    case 2:
        options.cancelAt = at;
        options.cancelCode = which >> 3;
        if (firmware)
            options.verifyFailAt = at;
        break;
    case 3:
        options.stopAnsweringAfter = which % 16;
        break;
    default:
        break;
    }
    return options;
}

// Answers taken from the input, one piece for each write of the editor.
class CScriptedAnswers {
public:
    explicit CScriptedAnswers(std::span<const std::uint8_t> script) : script_(script) {}

    std::span<const std::uint8_t> Next()
    {
        if (script_.empty())
            return {};
        const std::uint8_t length = script_.front();
        script_ = script_.subspan(1);
        if (length >= 64)
            return {};
        const std::span<const std::uint8_t> piece = script_.first(std::min<std::size_t>(length, script_.size()));
        script_ = script_.subspan(piece.size());
        return piece;
    }

private:
    std::span<const std::uint8_t> script_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPlatform();
    // The paths first: they must outlive the clean-up at exit.
    ImagePath(false);
    ImagePath(true);
    std::atexit([] {
        fs::remove(ImagePath(false));
        fs::remove(ImagePath(true));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const bool firmware = (data[0] & 1) != 0;
    const int fault = (data[0] >> 1) & 3;
    const bool scripted = (data[0] & 8) != 0;
    const std::string& path = ImagePath(firmware);
    std::span<const std::uint8_t> image(data + kHeader, size - kHeader);
    std::span<const std::uint8_t> script;
    if (scripted) {
        if (image.size() < 2)
            return 0;
        const std::size_t length = std::min<std::size_t>(image[0] | image[1] << 8, image.size() - 2);
        script = image.subspan(2 + length);
        image = image.subspan(2, length);
    }
    WriteInput(path, image);

    FuzzConsole fuzz(ProcessWindowParts());
    const auto sim = std::make_unique<CLineSimulator>(LineFor(firmware, fault, data[1]));
    sim->SetOutput([&fuzz](std::span<const std::uint8_t> bytes) { fuzz.line.Send(bytes); });
    fuzz.line.SetResponder([&sim](std::span<const std::uint8_t> bytes) { sim->Feed(bytes); });

    // A dump goes to a loudspeaker that the scan found.
    if (!firmware) {
        fuzz.console->PressScan();
        for (int t = 0; t < FuzzConsole::kScanMs; t += kStepMs) {
            sim->SetTime(fuzz.timers.NowMs());
            fuzz.timers.Advance(kStepMs);
        }
    }
    // From here on the input answers the transfer, when it says so.
    CScriptedAnswers answers(script);
    if (scripted) {
        fuzz.line.SetResponder([&fuzz, &answers](std::span<const std::uint8_t>) {
            const std::span<const std::uint8_t> piece = answers.Next();
            if (!piece.empty())
                fuzz.line.Send(piece);
        });
    }
    fuzz.dialogs.fileAnswers = {path};
    fuzz.console->OnCommand(firmware ? kCmdUpdateFirmware : kCmdSendDump);
    for (int t = 0; t < kLimitMs && fuzz.dialogs.progress != nullptr && fuzz.dialogs.progress->open; t += kStepMs) {
        if (!scripted) {
            sim->SetTime(fuzz.timers.NowMs());
            sim->Tick();
        }
        fuzz.timers.Advance(kStepMs);
    }
    // A loader that never prompts is waited for until the user cancels.
    FakeProgressDialog* progress = fuzz.dialogs.progress;
    if (progress != nullptr && progress->open && progress->text == CTransferRunner::kLoaderWaitingText) {
        fuzz.dialogs.messageAnswers = {MessageResult::Yes};
        progress->PressCancel();
    }
    // A transfer that never ends is a fault of its own.
    if (fuzz.console->Transfers().IsRunning())
        std::abort();
    fuzz.timers.Advance(2 * CConsole::kStatusPollMs);
    fuzz.CheckSystem();
    fuzz.host.PaintAll();
    fuzz.line.SetResponder({});
    return 0;
}
