#pragma once

#include "model/FileMessages.h"
#include "model/FileStore.h"
#include "model/LoudspeakerSettings.h"
#include "model/ProjectCompanion.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

// A project file: the settings records of the system's members, 44 bytes
// each, nothing before, between or after them.
struct ProjectContents {
    FileResult result = FileResult::Ok;
    // The complete records read, in slot order. On FormatError these are
    // the records before the short one, which are still taken.
    std::vector<LoudspeakerSettings> records;
};

std::vector<std::uint8_t> BuildProject(std::span<const LoudspeakerSettings> members);

// Takes at most `maxRecords` records; FormatError when the length is not a
// whole number of records.
ProjectContents ParseProject(std::span<const std::uint8_t> bytes, std::uint64_t fileLength, std::size_t maxRecords);
ProjectContents ParseProject(std::span<const std::uint8_t> bytes);

// Ok or SaveFailed; a failed save leaves any old file as it was, with
// `error` the system's reason when it gave one.
FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           std::error_code& error, const ChunkWriter& writer = {});
FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           const ChunkWriter& writer = {});

// The project and then its companion, each replaced whole; SaveFailed when
// either could not be written.
FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           const ProjectCompanion& companion, std::error_code& error, const ChunkWriter& writer = {});

// Ok, OpenFailed or FormatError; records past the system's sixteen are
// read and dropped. On OpenFailed `error` is the system's reason when it
// gave one. The companion beside it is read on its own (LoadCompanionFile):
// whatever it holds, the records are read as without it.
ProjectContents LoadProjectFile(const std::string& path, std::error_code& error);
ProjectContents LoadProjectFile(const std::string& path);
