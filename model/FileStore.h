#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <vector>

// Whole-file reading and replacing for the project and preset files.

struct FilePrefix {
    std::vector<std::uint8_t> bytes; // the first bytes of the file, at most `keep`
    std::uint64_t length = 0;        // the bytes read; the file's length with WholeLength
};

enum class ReadExtent { Prefix, WholeLength };

// Reads the first `keep` bytes of a regular file (or a link to one), never
// more; with WholeLength it also takes the file's length from the file
// system, so a huge or sparse file is measured without being read and costs no
// memory. Nothing when the file cannot be opened or read; `error` is then the
// system's error of the step that failed, or empty for a path that is no
// regular file at all.
std::optional<FilePrefix> ReadFilePrefix(const std::string& path, std::size_t keep, ReadExtent extent,
                                         std::error_code& error);
std::optional<FilePrefix> ReadFilePrefix(const std::string& path, std::size_t keep, ReadExtent extent);

// Writes one chunk as ::write does: the count written, or -1 with errno set.
using ChunkWriter = std::function<ssize_t(int fd, const std::uint8_t* data, std::size_t size)>;

// Replaces the file with `bytes` so that it is either the old file or the
// whole new one: the bytes go to a temporary file beside it, are flushed to
// the disk and only then renamed over it. An existing file keeps its
// permissions; one that cannot be opened for writing is not replaced. A link
// is written through to the regular file it leads to and stays a link; a
// device, pipe, socket, folder or a dangling or looping link is never
// opened for writing nor replaced.
// Temporary files that an interrupted save of the same file left behind are
// removed. `writer` stands in for ::write when given. On failure `error` is
// the system's error of the step that failed ("No space left on device"
// from a write, the flush or the close), or empty where the path itself
// was refused before anything was opened.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& error,
                 const ChunkWriter& writer = {});
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, const ChunkWriter& writer = {});

// Appends ".ext" to a path whose file name has no extension.
std::string WithDefaultExtension(const std::string& path, std::string_view ext);
