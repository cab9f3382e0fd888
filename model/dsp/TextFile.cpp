/*
 * Loads a file into a string once its kind, its size and its first 4096 bytes have passed in turn.
 * Each refusal returns at once with a message and leaves the optional text unset.
 */
#include "model/dsp/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace textfile {

bool IsText(std::string_view bytes)
{
    // The cast comes first because plain char may be signed: a UTF-8 byte such as 0xC3 would then
    // be negative and count as a control character.
    return std::none_of(bytes.begin(), bytes.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f';
    });
}

Contents Read(const std::string& path, std::uintmax_t maxBytes, const std::string& what, const std::string& limit)
{
    Contents result;
    const std::string name = "\"" + path + "\"";
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        result.message = name + " is no file that can be read.";
        return result;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) {
        result.message = name + " is too large for " + what + " (at most " + limit + ").";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // The head tells a binary file before the rest is read.
    const std::size_t head = std::min<std::size_t>(text.size(), 4096);
    in.read(text.data(), static_cast<std::streamsize>(head));
    if (!in || !IsText(std::string_view(text.data(), head))) {
        result.message = name + " is not a text file.";
        return result;
    }
    // A short read sets the fail bit, so a file that shrank after its size was taken is refused;
    // reading zero bytes is no error.
    in.read(text.data() + head, static_cast<std::streamsize>(text.size() - head));
    if (!in) {
        result.message = name + " could not be read.";
        return result;
    }
    result.text = std::move(text);
    return result;
}

} // namespace textfile
