#pragma once

#include "app/Console.h"
#include "comm/DeviceScan.h"
#include "platform/fake/FakePlatform.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

// Starts Qt on its offscreen platform for the drawing and the fonts; called
// once, from LLVMFuzzerInitialize.
void StartFuzzPlatform();

// Where the targets keep the files an input reads and writes: shared
// memory where the system has it, since each save waits for its file to
// reach the disk and that wait would be most of an input's time; the
// temporary folder elsewhere.
std::filesystem::path FuzzScratchFolder();

// What one input's main window hands on to the next: the pixels of the
// host's screen, which a window would otherwise make (and the system fault
// in) afresh, painted black again as a new one is. Nothing else carries
// over.
struct FuzzWindowParts {
    Bitmap screen;
};

// The parts the fuzz targets' windows hand on, one set for the process.
FuzzWindowParts& ProcessWindowParts();

// A whole main window on the fake platform, connected to COM1, made fresh
// for every input so that a finding reproduces from its input alone: the
// fake clock, ports, dialogs and settings, the CConsole with its panels, its
// line and every feature are new; only the screen's pixels come from
// `parts`, and go back there as the window closes.
struct FuzzConsole : FakePlatform {
    // Six scan ticks per ID and one to spare: a scan is over by then.
    static constexpr int kScanMs = (6 * CDeviceScan::kIds + 1) * CDeviceScan::kTickMs;

    FakeSerialLine& line = ports.Port(1);
    std::unique_ptr<CConsole> console;

    // Started as with `options` on the command line.
    explicit FuzzConsole(FuzzWindowParts& parts, const StartOptions& options = {});
    // Closes the window: the editor's own destroy sequence runs.
    ~FuzzConsole();
    FuzzConsole(const FuzzConsole&) = delete;
    FuzzConsole& operator=(const FuzzConsole&) = delete;

    // A press and release in the middle of a system panel control.
    void ClickSystem(int id);
    // Shows each page in turn, which paints it, then paints the whole window.
    void PaintEveryPage();
    // Stops the run when the system's own bookkeeping went out of range.
    void CheckSystem() const;

    // Plays one thing the user does, read from the front of `input`: a
    // click, right click, double click or drag on a control of any panel (the
    // MUTE and SOLO buttons of the device list's rows, STORE, LINK and every
    // edit control among them), a click anywhere, a key with its character,
    // an edit command (undo, redo, A/B) or a pause. Message boxes answer with
    // their first button; file dialogs are cancelled. An action the input
    // has no bytes left for is not played.
    void PlayAction(std::span<const std::uint8_t>& input);

private:
    FuzzWindowParts& parts_;
};
