#include "app/Console.h"
#include "platform/fake/FakePlatform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A main window on the fake platform, past its start-up logo.
struct ConsoleOnFakes : FakePlatform {
    std::unique_ptr<CConsole> console;

    ConsoleOnFakes()
    {
        console = std::make_unique<CConsole>(platform);
        host.SetClient(console.get());
        console->Create(host);
        timers.Advance(CConsole::kLogoMs);
    }
    ~ConsoleOnFakes() { host.Close(); }
};

// Nanoseconds one call of `fn` takes, the median of a few timed batches: a
// reference measured in the same run as the benchmark it is set against.
double ReferenceNs(const std::function<void()>& fn)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 2000;
    std::vector<double> batches;
    for (int b = 0; b < 7; ++b) {
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            fn();
        batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kBatch);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// Composing the whole client area and presenting it, as the first paint and
// every exposure do.
void BM_FullWindowComposition(benchmark::State& state)
{
    ConsoleOnFakes fixture;
    for (auto _ : state) {
        fixture.console->Paint(nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FullWindowComposition);

// The EQ graph repainted as a band edit repaints it: the edit panel's
// background under the graph, the curve and markers, presented. The ratio is
// to copying the same rectangle once, the least any repaint of it costs.
void BM_EqGraphRepaintWithBackground(benchmark::State& state)
{
    ConsoleOnFakes fixture;
    CEqGraph& graph = fixture.console->EditPanel().EqGraph();
    for (std::uint8_t k = 0; k < CEqModel::kBands; ++k) {
        graph.SetBandEnabled(k, 1);
        graph.ComputeBandResponse(k);
    }
    const Rect r = graph.GetRect();
    const CPanel& panel = fixture.console->EditPanel();
    const Rect onScreen = r.Offset(panel.GetLeft(), panel.GetTop());
    Bitmap from(onScreen.Width() + 14, onScreen.Height());
    Bitmap to(onScreen.Width() + 14, onScreen.Height());
    const double copyNs = ReferenceNs([&] {
        DrawContext dc(to);
        dc.Blit(0, 0, to.Width(), to.Height(), from, 0, 0);
        benchmark::ClobberMemory();
    });
    for (auto _ : state) {
        graph.Invalidate();
        benchmark::ClobberMemory();
    }
    const double ns = ReferenceNs([&] { graph.Invalidate(); });
    state.counters["copyNs"] = copyNs;
    state.counters["ratioToCopy"] = ns / copyNs;
}
BENCHMARK(BM_EqGraphRepaintWithBackground);

} // namespace
