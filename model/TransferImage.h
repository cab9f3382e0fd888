#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The two kinds of image a loudspeaker takes from the editor: a dump for its
// memories (".kmw": chunks of a four-character tag, a little-endian 32-bit
// length and the data) and a raw firmware image for its loader. Both are
// checked whole before anything is sent.

enum class ImageProblem { None, OpenFailed, NotDumpFile, BadChunk, Empty, TooLarge };

struct TransferImage {
    ImageProblem problem = ImageProblem::None;
    std::vector<std::uint8_t> bytes;
    // The most bytes an image of its kind may have.
    std::size_t limit = 0;
    // On OpenFailed the system's reason, when it gave one.
    std::error_code error;
};

inline constexpr std::string_view kDumpFilter = "Dump Image (*.kmw)|*.kmw;*.KMW||";
inline constexpr std::string_view kDumpExtension = "kmw";
inline constexpr std::string_view kFirmwareFilter = "Firmware Image (*.bin)|*.bin;*.BIN||";
inline constexpr std::string_view kFirmwareExtension = "bin";

inline constexpr std::size_t kDumpChunkHeader = 8;
// The dump header carries a chunk's length in 28 bits.
inline constexpr std::uint32_t kMaxDumpChunk = (1u << 28) - 1;
// Far beyond any loudspeaker's memories; keeps a wrong file from filling ours.
inline constexpr std::size_t kMaxDumpImage = 16u << 20;
// The loader's block address has 16 bits.
inline constexpr std::size_t kMaxFirmwareImage = 65536;

// Every chunk lies inside the image, carries "AFD " or "AED " and a length
// the header can carry. An empty image has no chunk and passes.
bool IsDumpImage(std::span<const std::uint8_t> image);

// The file with the "kmw" extension (any case), read whole and checked.
TransferImage LoadDumpImage(const std::string& path);
// The file read whole: not empty, at most 65536 bytes.
TransferImage LoadFirmwareImage(const std::string& path);

// What the message box says about a refused file, naming it.
std::string ImageProblemText(const TransferImage& image, const std::string& path);
