#include "app/Console.h"
#include "platform/fake/FakePlatform.h"

#include <benchmark/benchmark.h>
#include <memory>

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

} // namespace
