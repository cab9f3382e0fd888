/*
 * Turns a list of loudspeaker settings into the bytes of a project file and back, as fixed-size
 * records laid end to end. The saves build the bytes and hand them to ReplaceFile, one of them
 * also writing the companion. The loads read a bounded prefix and give it to ParseProject with the
 * file's length, so the parser can judge the whole file from its first records.
 */
#include "model/ProjectFile.h"

#include "model/Parameters.h"

std::vector<std::uint8_t> BuildProject(std::span<const LoudspeakerSettings> members)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(members.size() * LoudspeakerSettings::kSize);
    for (const auto& settings : members) {
        const auto record = settings.Bytes();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

ProjectContents ParseProject(std::span<const std::uint8_t> bytes, std::uint64_t fileLength, std::size_t maxRecords)
{
    constexpr std::size_t kRecord = LoudspeakerSettings::kSize;
    ProjectContents contents;
    for (std::size_t at = 0; at + kRecord <= bytes.size() && contents.records.size() < maxRecords; at += kRecord)
        contents.records.push_back(LoudspeakerSettings::Read(bytes.subspan(at).first<kRecord>()));
    // Tested on the file's length, since `bytes` may be just a prefix: 100 bytes give two 44-byte
    // records and 12 over, so both are kept and the result is FormatError.
    if (fileLength % kRecord != 0)
        contents.result = FileResult::FormatError;
    return contents;
}

ProjectContents ParseProject(std::span<const std::uint8_t> bytes)
{
    return ParseProject(bytes, bytes.size(), bytes.size() / LoudspeakerSettings::kSize);
}

FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           std::error_code& error, const ChunkWriter& writer)
{
    return ReplaceFile(path, BuildProject(members), error, writer) ? FileResult::Ok : FileResult::SaveFailed;
}

FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           const ProjectCompanion& companion, std::error_code& error, const ChunkWriter& writer)
{
    // The companion is written only once the project is in place; if the project fails, the old
    // companion stays beside the old project.
    if (SaveProjectFile(path, members, error, writer) != FileResult::Ok)
        return FileResult::SaveFailed;
    return SaveCompanionFile(path, companion, error, writer) ? FileResult::Ok : FileResult::SaveFailed;
}

FileResult SaveProjectFile(const std::string& path, std::span<const LoudspeakerSettings> members,
                           const ChunkWriter& writer)
{
    std::error_code ignored;
    return SaveProjectFile(path, members, ignored, writer);
}

ProjectContents LoadProjectFile(const std::string& path)
{
    std::error_code ignored;
    return LoadProjectFile(path, ignored);
}

ProjectContents LoadProjectFile(const std::string& path, std::error_code& error)
{
    constexpr auto kKept = static_cast<std::size_t>(kMaxLoudspeakers);
    const auto prefix = ReadFilePrefix(path, kKept * LoudspeakerSettings::kSize, ReadExtent::WholeLength, error);
    if (!prefix)
        return {FileResult::OpenFailed, {}};
    return ParseProject(prefix->bytes, prefix->length, kKept);
}
