#include "panels/Crossover.h"
#include "panels/EqModel.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>

namespace {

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
        gain = static_cast<std::uint8_t>(gain == 30 ? 6 : gain + 1);
    }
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
        fc = fc >= 140.0f ? 80.0f : fc + 1.0f;
    }
}
BENCHMARK(BM_CrossoverHighPassDesign);

} // namespace
