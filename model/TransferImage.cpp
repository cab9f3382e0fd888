/*
 * Reads a dump or firmware image into memory and accepts it only if it passes its kind's checks.
 * Both loaders read through one size-limited helper and hand back a TransferImage whose problem
 * field says which check failed. A refused image carries no bytes. The text function then turns
 * that result into a message.
 */
#include "model/TransferImage.h"

#include "model/FileStore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

bool KnownTag(std::span<const std::uint8_t> tag)
{
    return std::memcmp(tag.data(), "AFD ", 4) == 0 || std::memcmp(tag.data(), "AED ", 4) == 0;
}

std::uint32_t ReadLength(std::span<const std::uint8_t> bytes)
{
    // The bytes are widened before the shifts, so a high bit in the last one cannot overflow a
    // signed int. Bytes 10 02 00 00 (hex) give 528.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool HasDumpExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    // The extension includes its dot, hence the + 1. The size test must come first: substr(1)
    // throws on an empty extension.
    return ext.size() == kDumpExtension.size() + 1 && ext.substr(1) == kDumpExtension;
}

// The file's bytes up to one past `limit`, so that a larger file is known
// without reading it all.
TransferImage ReadImage(const std::string& path, std::size_t limit)
{
    std::error_code error;
    auto read = ReadFilePrefix(path, limit + 1, ReadExtent::Prefix, error);
    if (!read)
        return {ImageProblem::OpenFailed, {}, limit, error};
    // A file of exactly `limit` bytes passes; the one extra byte asked for above is what reveals a
    // larger one.
    if (read->bytes.size() > limit)
        return {ImageProblem::TooLarge, {}, limit, {}};
    return {ImageProblem::None, std::move(read->bytes), limit, {}};
}

} // namespace

bool IsDumpImage(std::span<const std::uint8_t> image)
{
    std::size_t at = 0;
    while (at < image.size()) {
        if (image.size() - at < kDumpChunkHeader)
            return false;
        const std::span<const std::uint8_t> header = image.subspan(at, kDumpChunkHeader);
        const std::uint32_t length = ReadLength(header.subspan(4));
        // The subtraction cannot wrap, because the test above left at least a header's worth of
        // bytes. In a 20-byte image a first chunk may claim 12 bytes of data, not 13.
        if (!KnownTag(header.first(4)) || length > kMaxDumpChunk || length > image.size() - at - kDumpChunkHeader)
            return false;
        at += kDumpChunkHeader + length;
    }
    return true;
}

TransferImage LoadDumpImage(const std::string& path)
{
    // Tested before the disk is touched, so a misnamed file is reported as such even when it
    // doesn't exist.
    if (!HasDumpExtension(path))
        return {ImageProblem::NotDumpFile, {}, kMaxDumpImage, {}};
    TransferImage image = ReadImage(path, kMaxDumpImage);
    if (image.problem == ImageProblem::None && !IsDumpImage(image.bytes))
        return {ImageProblem::BadChunk, {}, kMaxDumpImage, {}};
    return image;
}

TransferImage LoadFirmwareImage(const std::string& path)
{
    TransferImage image = ReadImage(path, kMaxFirmwareImage);
    if (image.problem == ImageProblem::None && image.bytes.empty())
        return {ImageProblem::Empty, {}, kMaxFirmwareImage, {}};
    return image;
}

std::string ImageProblemText(const TransferImage& image, const std::string& path)
{
    const std::string name = "\"" + std::filesystem::path(path).filename().string() + "\"";
    switch (image.problem) {
    case ImageProblem::None:
        break;
    case ImageProblem::OpenFailed:
        return "The file " + name + " could not be opened!";
    case ImageProblem::NotDumpFile:
        return "The file " + name + " is not a KMW dump image!";
    case ImageProblem::BadChunk:
        return "The file " + name + " is not a valid dump image!";
    case ImageProblem::Empty:
        return "The file " + name + " is empty!";
    case ImageProblem::TooLarge:
        return "The file " + name + " is larger than " + std::to_string(image.limit) + " bytes!";
    }
    return {};
}
