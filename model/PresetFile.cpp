/*
 * Stores one preset record as a file and reads it back, reporting a failure as a result code
 * beside a default record.
 */
#include "model/PresetFile.h"

PresetContents ParsePreset(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < PresetRecord::kSize)
        return {FileResult::FormatError, {}};
    // The size check above is what allows first(), which needs at least 156 bytes.
    return {FileResult::Ok, PresetRecord::Read(bytes.first<PresetRecord::kSize>())};
}

FileResult ExportPresetFile(const std::string& path, const PresetRecord& record, const ChunkWriter& writer)
{
    const auto bytes = record.Bytes();
    return ReplaceFile(path, bytes, writer) ? FileResult::Ok : FileResult::SaveFailed;
}

PresetContents ImportPresetFile(const std::string& path)
{
    const auto prefix = ReadFilePrefix(path, PresetRecord::kSize, ReadExtent::Prefix);
    if (!prefix)
        return {FileResult::OpenFailed, {}};
    return ParsePreset(prefix->bytes);
}
