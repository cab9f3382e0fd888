/*
 * Times the EQ graph drawing into a bitmap in memory, with no parent panel and no presenting to a
 * window. Both benchmarks start from the same graph, with its bands set, computed and enabled: one
 * only repaints it, the other first changes a band. Their difference is the cost of the redesign
 * and response.
 */
#include "panels/EqGraph.h"
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

namespace {

// 523 pixels wide and 145 high, inside the 640 by 200 surfaces below.
constexpr Rect kGraphRect{55, 30, 578, 175};

std::unique_ptr<CEqGraph> DefaultGraph()
{
    auto graph = std::make_unique<CEqGraph>();
    graph->Create(nullptr, kGraphRect, 50, Rgb(200, 200, 200), 51);
    // Indexed by band; with six entries in each table, kBands must not exceed six.
    const std::uint8_t types[] = {1, 2, 2, 2, 2, 3};
    const std::uint8_t gains[] = {24, 12, 20, 28, 10, 22};
    const std::uint8_t freqs[] = {8, 30, 51, 72, 93, 115};
    for (std::uint8_t k = 0; k < CEqModel::kBands; ++k) {
        graph->SetBand(k, types[k], gains[k], freqs[k], 25);
        graph->ComputeBandResponse(k);
        graph->SetBandEnabled(k, 1);
    }
    return graph;
}

// One repaint of the whole graph onto the edit panel's surface.
void BM_EqGraphRepaint(benchmark::State& state)
{
    const auto graph = DefaultGraph();
    Bitmap surface(640, 200, Rgb(30, 30, 30));
    DrawContext dc(surface);
    for (auto _ : state) {
        graph->Draw(dc, kGraphRect);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EqGraphRepaint);

// What dragging a band control costs on screen: redesign, response, repaint.
void BM_EqGraphBandEditAndRepaint(benchmark::State& state)
{
    const auto graph = DefaultGraph();
    Bitmap surface(640, 200, Rgb(30, 30, 30));
    DrawContext dc(surface);
    std::uint8_t gain = 6;
    for (auto _ : state) {
        graph->SetBand(3, 2, gain, 72, 25);
        // The response follows SetBand so that the curve drawn belongs to the new gain; the other
        // bands keep theirs.
        graph->ComputeBandResponse(3);
        graph->Draw(dc, kGraphRect);
        benchmark::ClobberMemory();
        gain = static_cast<std::uint8_t>(gain == 30 ? 6 : gain + 1);
    }
}
BENCHMARK(BM_EqGraphBandEditAndRepaint);

} // namespace
