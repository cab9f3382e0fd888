// The main of the benchmarks that draw: a QGuiApplication on Qt's offscreen
// platform with the program's fonts registered, as the editor has them.
#include "platform/Fonts.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fonts::AddProgramFonts();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fonts::RemoveProgramFonts();
    return 0;
}
