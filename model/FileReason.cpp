/*
 * Finds the system's reason for refusing a path by probing it with stat, open and access. An error
 * code from the step that failed wins over the probe, which runs only without one. An empty reason
 * means the probe met no obstacle, and FileDetail then gives the path alone.
 */
#include "model/FileReason.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

// The folder a new file would be made in.
std::string FolderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

} // namespace

std::string FileFailureReason(const std::string& path, FileAccess access)
{
    if (path.empty())
        return Reason(ENOENT);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Kept at once, because later library calls may overwrite errno.
        const int error = errno;
        // For a write, ENOENT alone is no refusal, since a save can create the file; the folder
        // decides then.
        if (access == FileAccess::Read || error != ENOENT)
            return Reason(error);
        // A new file: its folder must exist and take it.
        const std::string folder = FolderOf(path);
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) != 0)
            return Reason(errno);
        if (!S_ISDIR(dir.st_mode))
            return Reason(ENOTDIR);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return Reason(errno);
        return {};
    }
    if (S_ISDIR(info.st_mode))
        return Reason(EISDIR);
    // Without O_CREAT or O_TRUNC the probe neither makes nor empties the file, and O_NONBLOCK
    // keeps a pipe with no peer from hanging it.
    const int flags = (access == FileAccess::Read ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return Reason(errno);
    ::close(fd);
    if (!S_ISREG(info.st_mode))
        return "Not a regular file";
    // Replacing a file also needs its folder.
    if (access == FileAccess::Write && ::access(FolderOf(path).c_str(), W_OK | X_OK) != 0)
        return Reason(errno);
    return {};
}

std::string FileFailureReason(const std::string& path, FileAccess access, const std::error_code& error)
{
    return error ? error.message() : FileFailureReason(path, access);
}

std::string FileDetail(const std::string& path, const std::string& reason)
{
    return reason.empty() ? path : path + ": " + reason;
}
