/*
 * Times the EQ graph drawn into an in-memory bitmap, without a window: a plain repaint, a band
 * edit followed by a repaint, and the same edit with two measurement curves laid over the graph.
 * All start from DefaultGraph, so their figures describe the same six-band curve. An edit goes
 * through SetBand, ComputeBandResponse and Draw in that order, since the drawing is to show the
 * newly computed response.
 */
#include "panels/EqGraph.h"
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// 523 by 145 pixels, which fits inside the 640 by 200 surfaces used below.
constexpr Rect kGraphRect{55, 30, 578, 175};

// Builds a graph with every band set, computed and enabled. The three tables are indexed by band,
// so each needs at least CEqModel::kBands entries.
std::unique_ptr<CEqGraph> DefaultGraph()
{
    auto graph = std::make_unique<CEqGraph>();
    graph->Create(nullptr, kGraphRect, 50, Rgb(200, 200, 200), 51);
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
        // Type, frequency and last value match band 3 of DefaultGraph, so only the gain changes
        // from pass to pass.
        graph->SetBand(3, 2, gain, 72, 25);
        graph->ComputeBandResponse(3);
        graph->Draw(dc, kGraphRect);
        benchmark::ClobberMemory();
        gain = static_cast<std::uint8_t>(gain == 30 ? 6 : gain + 1);
    }
}
BENCHMARK(BM_EqGraphBandEditAndRepaint);

// The same edit with two measurements on the graph, each drawn alone and
// with the bands: what following an edit live costs; the ratio is to the
// edit without them, measured in the same run.
void BM_EqGraphBandEditWithTwoMeasurements(benchmark::State& state)
{
    const auto graph = DefaultGraph();
    std::vector<CEqGraph::Overlay> overlays(2);
    for (std::size_t k = 0; k < overlays.size(); ++k) {
        // One level per graph column, swinging between 74 and 86; the second curve has the longer
        // wave, with divisor 30 instead of 20.
        for (int i = 0; i < CEqGraph::kWidth; ++i)
            overlays[k].db.push_back(80.0 + 6.0 * std::sin(i / (20.0 + 10.0 * static_cast<double>(k))));
    }
    graph->SetOverlays(overlays, 261);
    const auto plain = DefaultGraph();
    Bitmap surface(640, 200, Rgb(30, 30, 30));
    DrawContext dc(surface);
    const auto edit = [&](CEqGraph& g, std::uint8_t gain) {
        g.SetBand(3, 2, gain, 72, 25);
        g.ComputeBandResponse(3);
        g.Draw(dc, kGraphRect);
        benchmark::ClobberMemory();
    };
    std::uint8_t gain = 6;
    double withNs = 0.0;
    double withoutNs = 0.0;
    for (auto _ : state) {
        // Both edits run in every pass with the same gain, so a change in machine speed affects
        // them alike. The benchmark's own time covers the two together; the separate costs are in
        // the counters.
        const auto t0 = std::chrono::steady_clock::now();
        edit(*graph, gain);
        const auto t1 = std::chrono::steady_clock::now();
        edit(*plain, gain);
        const auto t2 = std::chrono::steady_clock::now();
        withNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        withoutNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        gain = static_cast<std::uint8_t>(gain == 30 ? 6 : gain + 1);
    }
    const auto n = static_cast<double>(state.iterations());
    // The sums become averages per pass; the ratio needs no division by n, as it would cancel out.
    state.counters["withNs"] = withNs / n;
    state.counters["withoutNs"] = withoutNs / n;
    state.counters["ratio"] = withoutNs > 0.0 ? withNs / withoutNs : 0.0;
}
BENCHMARK(BM_EqGraphBandEditWithTwoMeasurements);

} // namespace
