// Bytes from the line reach a whole main window on the fake platform: the
// link's poller reads them and the assembler and dispatcher hand the replies
// to the main window's own handlers, first while a scan runs, then while the
// status poll asks the loudspeakers the scan found.
//
// The first three bytes set the schedule, the rest is what the line carries:
//   byte 0  bits 0-1: the page shown once the scan is over (status, edit,
//           information); bits 2-3: the line is lost for a while halfway
//           through the bytes of the scan (1) or of the poll (2); bit 4:
//           after the scan the user acts too (below); bit 5: the line
//           monitor is open and decodes everything
//   byte 1  how many bytes arrive per 5 ms, 1 to 64
//   byte 2  the share of the bytes that arrives during the scan, in 256ths
//
// When the user acts, what comes after the scan's share is a sequence of
// pieces: a byte below 0x80 is followed by that many bytes plus one from the
// line; from 0x80 on it is a user action (FuzzConsole::PlayAction, its low
// three bits say which) followed by its own bytes.
#include "fuzz/FuzzConsole.h"

#include <algorithm>
#include <span>

namespace {

constexpr std::size_t kHeader = 3;
constexpr int kTickMs = 5;
// Long enough for the reply time-out and a few rounds of the status poll.
constexpr int kSettleMs = 5 * CConsole::kStatusPollMs;

// Long enough for the editor to notice and to try the port again.
constexpr int kLostMs = 1500;
constexpr int kBackMs = 1100;

// Hands `bytes` to the line at `perTick` bytes per 5 ms; returns the time taken.
int Deliver(FuzzConsole& fuzz, std::span<const std::uint8_t> bytes, std::size_t perTick)
{
    int elapsed = 0;
    for (std::size_t at = 0; at < bytes.size(); at += perTick) {
        fuzz.line.Send(bytes.subspan(at, std::min(perTick, bytes.size() - at)));
        fuzz.timers.Advance(kTickMs);
        elapsed += kTickMs;
    }
    return elapsed;
}

// Delivers `bytes`, pulling the line out halfway through when `lose` says so.
int DeliverLosing(FuzzConsole& fuzz, std::span<const std::uint8_t> bytes, std::size_t perTick, bool lose)
{
    if (!lose)
        return Deliver(fuzz, bytes, perTick);
    const std::size_t half = bytes.size() / 2;
    int elapsed = Deliver(fuzz, bytes.first(half), perTick);
    fuzz.line.Unplug();
    fuzz.timers.Advance(kLostMs);
    fuzz.line.Plug();
    fuzz.timers.Advance(kBackMs);
    elapsed += kLostMs + kBackMs;
    return elapsed + Deliver(fuzz, bytes.subspan(half), perTick);
}

// Line bytes and user actions, in the order the input gives them.
void Interleave(FuzzConsole& fuzz, std::span<const std::uint8_t> pieces, std::size_t perTick)
{
    while (!pieces.empty()) {
        if (pieces.front() >= 0x80) {
            fuzz.PlayAction(pieces);
            fuzz.CheckSystem();
            continue;
        }
        const std::size_t length = std::min<std::size_t>(pieces.front() + 1u, pieces.size() - 1);
        Deliver(fuzz, pieces.subspan(1, length), perTick);
        pieces = pieces.subspan(1 + length);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeader)
        return 0;
    const int page = kPageStatus + (data[0] & 3) % 3;
    const int lost = (data[0] >> 2) & 3;
    const std::size_t perTick = 1u + data[1] % 64u;
    const std::span<const std::uint8_t> bytes(data + kHeader, size - kHeader);
    const std::size_t duringScan = bytes.size() * data[2] / 255u;

    FuzzConsole fuzz(ProcessWindowParts());
    const bool monitored = (data[0] & 0x20) != 0;
    if (monitored)
        fuzz.console->LineMonitor().Open();
    fuzz.console->PressScan();
    const int scanned = DeliverLosing(fuzz, bytes.first(duringScan), perTick, lost == 1);
    fuzz.timers.Advance(std::max(FuzzConsole::kScanMs - scanned, 0) + kTickMs);
    fuzz.CheckSystem();

    fuzz.console->SystemPanel().PageSelector().SetValue(static_cast<float>(page));
    if ((data[0] & 0x10) != 0)
        Interleave(fuzz, bytes.subspan(duringScan), perTick);
    else
        DeliverLosing(fuzz, bytes.subspan(duringScan), perTick, lost == 2);
    fuzz.timers.Advance(kSettleMs);
    fuzz.CheckSystem();
    fuzz.host.PaintAll();
    if (monitored) {
        CLineMonitor& monitor = fuzz.console->LineMonitor();
        monitor.Update();
        monitor.SetFilter({1, true, true, true, true});
        (void)monitor.Text();
    }
    return 0;
}
