/*
 * Reads and writes one preset record as a file: export hands the record's bytes to ReplaceFile,
 * and import reads a prefix of the file and leaves the length check to ParsePreset.
 */
#include "model/PresetFile.h"

PresetContents ParsePreset(std::span<const std::uint8_t> bytes)
{
    // Must come before first, which requires that many bytes; longer input is accepted and its
    // tail ignored.
    if (bytes.size() < PresetRecord::kSize)
        return {FileResult::FormatError, {}};
    return {FileResult::Ok, PresetRecord::Read(bytes.first<PresetRecord::kSize>())};
}

FileResult ExportPresetFile(const std::string& path, const PresetRecord& record, std::error_code& error,
                            const ChunkWriter& writer)
{
    const auto bytes = record.Bytes();
    return ReplaceFile(path, bytes, error, writer) ? FileResult::Ok : FileResult::SaveFailed;
}

FileResult ExportPresetFile(const std::string& path, const PresetRecord& record, const ChunkWriter& writer)
{
    std::error_code ignored;
    return ExportPresetFile(path, record, ignored, writer);
}

PresetContents ImportPresetFile(const std::string& path)
{
    std::error_code ignored;
    return ImportPresetFile(path, ignored);
}

PresetContents ImportPresetFile(const std::string& path, std::error_code& error)
{
    const auto prefix = ReadFilePrefix(path, PresetRecord::kSize, ReadExtent::Prefix, error);
    if (!prefix)
        return {FileResult::OpenFailed, {}};
    return ParsePreset(prefix->bytes);
}
