#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The dump and firmware transfers of the window, for a program that reaches
// the session: the window runs one as its File menu does, with its progress
// on the screen, but tells the asker how it ended instead of leaving a
// message box for someone at the screen.
class IPeerTransfers {
public:
    struct Request {
        bool firmware = false;
        std::uint8_t device = 0;
        std::uint8_t group = 0;
        // The image's file name, as the texts show it.
        std::string file;
        // Checked whole already.
        std::vector<std::uint8_t> image;
        // How long a loader's first prompt is awaited; 0 until cancelled.
        std::int64_t promptWaitMs = 0;
    };
    struct Result {
        bool complete = false;
        // Blocks acknowledged, and in all.
        int done = 0;
        int total = 0;
        // As the window's message box words it; empty when it says nothing.
        std::string text;
        // Why it stopped early (the line lost, cancelled at the screen, the
        // editor closed); empty when it ran to its end.
        std::string stopped;
    };
    // Blocks done and in all, and the percentage the window's bar shows.
    using Progress = std::function<void(int done, int total, int percent)>;
    using Ended = std::function<void(const Result& result)>;

    virtual ~IPeerTransfers() = default;
    // Starts and returns an empty text, or changes nothing and says why not
    // (another transfer runs, the line is not open).
    virtual std::string StartTransferFor(Request request, Progress progress, Ended ended) = 0;
};
