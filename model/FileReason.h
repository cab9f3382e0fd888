#pragma once

#include <string>
#include <system_error>

// Why the system refuses a file, in its own words ("No such file or
// directory", "Permission denied", "Is a directory"), found by looking at
// the path as the failed open or save would have; empty when nothing is
// wrong with it now.
enum class FileAccess { Read, Write };
std::string FileFailureReason(const std::string& path, FileAccess access);
// The reason the failed step gave (a full disk shows nowhere but there),
// or, without one, what the path shows as above.
std::string FileFailureReason(const std::string& path, FileAccess access, const std::error_code& error);

// The detail line of a file's message: "NAME: REASON", or the name alone.
std::string FileDetail(const std::string& path, const std::string& reason);
