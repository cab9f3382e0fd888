#include "model/dsp/EqFit.h"
#include "model/dsp/Measurement.h"

#include <benchmark/benchmark.h>

namespace {

// A room-measurement program's suggestion for a small room: a high pass,
// modes below 200 Hz, two broad corrections and a shelf — every band used
// and two filters left over.
constexpr const char* kRoomList = "Preamp: -4.1 dB\n"
                                  "Filter 1: ON HP Fc 31 Hz\n"
                                  "Filter 2: ON PK Fc 42.3 Hz Gain -8.3 dB Q 6.20\n"
                                  "Filter 3: ON PK Fc 51.0 Hz Gain -5.1 dB Q 5.00\n"
                                  "Filter 4: ON PK Fc 63.4 Hz Gain -9.6 dB Q 7.70\n"
                                  "Filter 5: ON PK Fc 88.0 Hz Gain 3.3 dB Q 3.10\n"
                                  "Filter 6: ON PK Fc 140 Hz Gain -4.0 dB Q 4.00\n"
                                  "Filter 7: ON PK Fc 2450 Hz Gain -2.5 dB Q 1.30\n"
                                  "Filter 8: ON HS Fc 9000 Hz Gain -2.2 dB\n";

void BM_FitSixBandsToAList(benchmark::State& state)
{
    const filterlist::FilterList list = *filterlist::Read(kRoomList).list;
    for (auto _ : state) {
        const eqfit::FitResult fit = eqfit::Fit(list);
        benchmark::DoNotOptimize(fit.rmsDifferenceDb);
    }
    state.SetLabel("target <= 50 ms");
}
BENCHMARK(BM_FitSixBandsToAList)->Unit(benchmark::kMillisecond);

// The reference: typing the list in by hand, each value rounded, and its curve.
void BM_RoundEachValueOfAList(benchmark::State& state)
{
    const filterlist::FilterList list = *filterlist::Read(kRoomList).list;
    for (auto _ : state) {
        const eqfit::Curve curve = eqfit::BandsResponse(eqfit::Rounded(list));
        benchmark::DoNotOptimize(curve.data());
    }
}
BENCHMARK(BM_RoundEachValueOfAList)->Unit(benchmark::kMillisecond);

// A measured room: its level, a +9 dB mode at 63 Hz and a -6 dB dip at 2.5 kHz.
void FitToAMeasurement(benchmark::State& state, double boostLimitDb)
{
    const auto room =
        filterlist::Read("Filter 1: ON PK Fc 63 Hz Gain 9 dB Q 5\nFilter 2: ON PK Fc 2500 Hz Gain -6 dB Q 2\n");
    eqfit::Curve measured = eqfit::ListResponse(*room.list);
    for (double& v : measured)
        v += 82.0;
    measurement::Target flat;
    flat.lowHz = 30.0;
    flat.highHz = 16000.0;
    flat.boostLimitDb = boostLimitDb;
    for (auto _ : state) {
        const measurement::Correction c = measurement::FitToTarget(measured, flat);
        benchmark::DoNotOptimize(c.rmsErrorDb);
    }
    state.SetLabel("target <= 50 ms");
}

void BM_FitSixBandsToAMeasurement(benchmark::State& state)
{
    FitToAMeasurement(state, 6.0);
}
BENCHMARK(BM_FitSixBandsToAMeasurement)->Unit(benchmark::kMillisecond);

// Cuts only, as Fit EQ to Target... and trx-ctl eq fit start.
void BM_FitSixCutsToAMeasurement(benchmark::State& state)
{
    FitToAMeasurement(state, 0.0);
}
BENCHMARK(BM_FitSixCutsToAMeasurement)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteAList(benchmark::State& state)
{
    for (auto _ : state) {
        const auto r = filterlist::Read(kRoomList);
        const std::string text = filterlist::Write(*r.list);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ReadAndWriteAList)->Unit(benchmark::kMicrosecond);

} // namespace
