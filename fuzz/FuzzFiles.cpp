// Any file content parses as a project and as a preset without a crash.
#include "model/PresetFile.h"
#include "model/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    (void)ParseProject(bytes);
    (void)ParsePreset(bytes);
    return 0;
}
