#pragma once

#include "model/FileMessages.h"
#include "model/FileStore.h"
#include "model/PresetRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

// A preset file: one preset record; bytes past it are never read.
struct PresetContents {
    FileResult result = FileResult::Ok;
    PresetRecord record; // meaningful only when result is Ok
};

// FormatError when fewer than a whole record's bytes are given.
PresetContents ParsePreset(std::span<const std::uint8_t> bytes);

// Ok or SaveFailed; a failed export leaves any old file as it was, with
// `error` the system's reason when it gave one.
FileResult ExportPresetFile(const std::string& path, const PresetRecord& record, std::error_code& error,
                            const ChunkWriter& writer = {});
FileResult ExportPresetFile(const std::string& path, const PresetRecord& record, const ChunkWriter& writer = {});

// Ok, OpenFailed or FormatError; on OpenFailed `error` is the system's
// reason when it gave one.
PresetContents ImportPresetFile(const std::string& path, std::error_code& error);
PresetContents ImportPresetFile(const std::string& path);
