/*
 * Times the filter calculations alone, with nothing drawn: redesigning and evaluating one EQ band,
 * constructing a whole EQ model, and designing a crossover high pass. The loops hand their results
 * to DoNotOptimize so that the compiler cannot drop the work. The band benchmark also reports
 * textbookNs, a slower reference run once after its loop on the coefficients the last pass left in
 * the model.
 */
#include "model/dsp/Crossover.h"
#include "model/dsp/EqModel.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The textbook way to the same figures, as the reference: |H(e^jw)| of the
// band's section at every grid point with complex arithmetic and the
// library's logarithm.
double TextbookResponseNs(const CEqModel& model)
{
    using Clock = std::chrono::steady_clock;
    const CEqModel::Coefficients& k = model.BandCoefficients(2);
    const double a1 = k.a1, a2 = k.a2, b0 = k.b0, b1 = k.b1, b2 = k.b2;
    std::array<float, CEqModel::kGridPoints> out{};
    std::vector<double> batches;
    for (int b = 0; b < 7; ++b) {
        const auto start = Clock::now();
        for (int n = 0; n < 500; ++n) {
            for (std::size_t i = 0; i < CEqModel::kGridPoints; ++i) {
                const double w = model.GridOmega(static_cast<int>(i));
                const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
                // The model's a1 and a2 are feedback terms already negated, hence the minus signs;
                // with plus signs this would be another filter.
                const std::complex<double> h = (b0 + b1 * z1 + b2 * z2) / (1.0 - a1 * z1 - a2 * z2);
                out[i] = static_cast<float>(20.0 * std::log10(std::abs(h)));
            }
            benchmark::DoNotOptimize(out.data());
        }
        // Divided by the 500 rounds, a batch gives the time of one pass over the whole grid.
        batches.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 500);
    }
    std::sort(batches.begin(), batches.end());
    // The middle of seven sorted batches, index 3, so a single interrupted batch does not shift
    // the figure.
    return batches[batches.size() / 2];
}

// What one move of a band control costs: redesign the band and evaluate it
// over the 523-point grid.
void BM_EqBandRedesignAndResponse(benchmark::State& state)
{
    auto model = std::make_unique<CEqModel>();
    std::uint8_t gain = 6;
    for (auto _ : state) {
        model->SetBand(2, CEqModel::kParametric, gain, 72, 45);
        model->ComputeBandResponse(2);
        benchmark::DoNotOptimize(model->Response(2).data());
        // Gain runs 6, 7 ... 30 and back to 6, so no pass repeats the settings of the one before.
        gain = static_cast<std::uint8_t>(gain == 30 ? 6 : gain + 1);
    }
    state.counters["textbookNs"] = TextbookResponseNs(*model);
}
BENCHMARK(BM_EqBandRedesignAndResponse);

void BM_EqModelConstruction(benchmark::State& state)
{
    for (auto _ : state) {
        auto model = std::make_unique<CEqModel>();
        benchmark::DoNotOptimize(model.get());
    }
}
BENCHMARK(BM_EqModelConstruction);

void BM_CrossoverHighPassDesign(benchmark::State& state)
{
    CCrossover crossover;
    float fc = 80.0f;
    for (auto _ : state) {
        crossover.SetHighPass(CCrossover::kButterworth24, fc);
        crossover.ComputeHighPass();
        benchmark::DoNotOptimize(crossover.HighPassSections().data());
        // The corner climbs from 80 to 140 in steps of 1, then restarts, giving each pass a new
        // design.
        fc = fc >= 140.0f ? 80.0f : fc + 1.0f;
    }
}
BENCHMARK(BM_CrossoverHighPassDesign);

} // namespace
