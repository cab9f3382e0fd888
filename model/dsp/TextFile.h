#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text files of room-measurement software (filter lists, measurements):
// refused by what the path names, by size and by content before they are
// read whole.
namespace textfile {

// Text: no control character but tab, line feed, carriage return and form feed.
bool IsText(std::string_view bytes);

struct Contents {
    std::optional<std::string> text;
    // Why there is none: the file named, for a message box or a terminal.
    std::string message;
};
// `what` names the kind in the size message ("a filter list"), `limit`
// says the size in words ("1 MiB").
Contents Read(const std::string& path, std::uintmax_t maxBytes, const std::string& what, const std::string& limit);

} // namespace textfile
