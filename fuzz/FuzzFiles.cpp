// Project and preset files come in by the editor's own ways (LOAD, the
// command line, a second copy, IMPORT) into the system panel and the edit
// panel, and every page is painted with what they brought: no field of either file is checked on reading, so whatever
// consumes one must cope with any value.
//
// Byte 0 says what the rest of the input is and how it comes in:
//   bits 0-1  a project: 0 none, 1 loaded with LOAD, 2 named on the command
//             line, 3 handed over by a second copy started with it
//   bit 2     a preset, imported with IMPORT (after the project when both)
//   bit 3     first scan a line of one loudspeaker with ID 1, so that the
//             slots answer to IDs other than their index (not with a project
//             from the command line: it is loaded before any scan)
//   bit 4     then A/B compare there and back, undo and redo
//   bit 5     then SAVE the project and EXPORT the preset, read both back
//             and load them again: what was saved must be what the system
//             held, and must come back as it was
#include "comm/Frames.h"
#include "fuzz/FuzzConsole.h"
#include "model/PresetFile.h"
#include "model/ProjectFile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string TempPath(const char* suffix)
{
    return (FuzzScratchFolder() / ("trx-fuzz-files-" + std::to_string(::getpid()) + suffix)).string();
}

const std::string& InputPath()
{
    static const std::string path = TempPath(".bin");
    return path;
}

const std::string& SavedProjectPath()
{
    static const std::string path = TempPath("-saved.ksy");
    return path;
}

const std::string& SavedPresetPath()
{
    static const std::string path = TempPath("-saved.kpr");
    return path;
}

// What a preset file gives back on reading; the number is the slot's own.
bool SameTakenFields(const PresetRecord& a, PresetRecord b)
{
    b.info.number = a.info.number;
    return a.model == b.model && a.settings == b.settings && a.info == b.info && a.mode == b.mode &&
           a.status == b.status;
}

// SAVE and EXPORT through the system panel's buttons; each file is read
// back, loaded again and compared.
void SaveAndReadBack(FuzzConsole& fuzz)
{
    CSystemPanel& system = fuzz.console->SystemPanel();
    fuzz.dialogs.fileAnswers = {SavedProjectPath()};
    fuzz.ClickSystem(kIdSave);
    const std::vector<LoudspeakerSettings> members = system.ProjectMembers();
    const ProjectContents saved = LoadProjectFile(SavedProjectPath());
    if (saved.result != FileResult::Ok || saved.records != members)
        std::abort();
    fuzz.dialogs.messageAnswers = {MessageResult::No};
    fuzz.console->OpenProject(SavedProjectPath());
    fuzz.CheckSystem();
    if (system.ProjectMembers() != members)
        std::abort();

    if (system.GetCurrent() < 0)
        return;
    fuzz.dialogs.fileAnswers = {SavedPresetPath()};
    fuzz.ClickSystem(kIdExport);
    const PresetContents exported = ImportPresetFile(SavedPresetPath());
    if (exported.result != FileResult::Ok)
        std::abort();
    fuzz.dialogs.fileAnswers = {SavedPresetPath()};
    fuzz.ClickSystem(kIdImport);
    fuzz.CheckSystem();
    fuzz.dialogs.fileAnswers = {SavedPresetPath()};
    fuzz.ClickSystem(kIdExport);
    const PresetContents again = ImportPresetFile(SavedPresetPath());
    if (again.result != FileResult::Ok || !SameTakenFields(again.record, exported.record))
        std::abort();
}

void WriteInput(std::span<const std::uint8_t> bytes)
{
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
}

void ScanOneLoudspeaker(FuzzConsole& fuzz)
{
    const std::uint8_t identify[] = {1, 0, 2, 0x01, 0x0F, 0x00};
    const std::vector<std::uint8_t> reply = frames::BuildDeviceFrame(identify, {});
    fuzz.console->PressScan();
    fuzz.line.Send(reply);
    fuzz.timers.Advance(FuzzConsole::kScanMs);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartFuzzPlatform();
    // The paths first: they must outlive the clean-up at exit.
    InputPath();
    SavedProjectPath();
    SavedPresetPath();
    std::atexit([] {
        fs::remove(InputPath());
        fs::remove(SavedProjectPath());
        fs::remove(SavedPresetPath());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t what = data[0];
    const int project = what & 3;
    WriteInput({data + 1, size - 1});

    StartOptions options;
    if (project == 2)
        options.projectFile = InputPath();
    FuzzConsole fuzz(ProcessWindowParts(), options);
    fuzz.CheckSystem();
    if ((what & 8) && project != 2)
        ScanOneLoudspeaker(fuzz);
    // Not saved first: the question is answered No.
    if (project == 1) {
        fuzz.dialogs.messageAnswers = {MessageResult::No};
        fuzz.dialogs.fileAnswers = {InputPath()};
        fuzz.console->OnCommand(kCmdFileOpen);
    } else if (project == 3) {
        fuzz.dialogs.messageAnswers = {MessageResult::No};
        fuzz.console->OpenProject(InputPath());
    }
    fuzz.CheckSystem();
    if (what & 4) {
        fuzz.dialogs.fileAnswers = {InputPath()};
        fuzz.ClickSystem(kIdImport);
        fuzz.CheckSystem();
    }
    if (what & 16) {
        fuzz.console->CompareAB();
        fuzz.console->CompareAB();
        fuzz.console->Undo();
        fuzz.console->Redo();
        fuzz.CheckSystem();
    }
    if (what & 32)
        SaveAndReadBack(fuzz);
    fuzz.PaintEveryPage();
    // The status poll and the pacer send what the files brought.
    fuzz.timers.Advance(2 * CConsole::kStatusPollMs);
    return 0;
}
