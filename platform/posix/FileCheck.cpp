/*
 * Tells what stands at a path without opening it, and puts the answer into words. CheckFile looks
 * at the name itself first and then, for a symbolic link, at what it leads to; KindOf sorts the
 * mode bits, and FileKindText turns the resulting kind into a phrase.
 */
#include "platform/FileCheck.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Unknown;
}

} // namespace

FileCheck CheckFile(const std::string& path)
{
    FileCheck check;
    check.target = path;
    struct stat named {};
    // lstat does not follow a link, so a link to nothing still counts as present here; stat would
    // report it as ENOENT, just like a missing name.
    if (::lstat(path.c_str(), &named) != 0) {
        check.kind = errno == ENOENT ? FileKind::Missing : FileKind::Unknown;
        return check;
    }
    struct stat info = named;
    if (S_ISLNK(named.st_mode)) {
        check.throughLink = true;
        if (::stat(path.c_str(), &info) != 0) {
            // ENOTDIR means a part of the link's target that should be a folder is not one: a link
            // to notes.txt/x, with notes.txt a plain file, counts as dangling.
            check.kind = errno == ELOOP                        ? FileKind::LoopingLink
                         : errno == ENOENT || errno == ENOTDIR ? FileKind::DanglingLink
                                                               : FileKind::Unknown;
            return check;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            check.kind = FileKind::Unknown;
            return check;
        }
        check.target = resolved;
    }
    check.kind = KindOf(info.st_mode);
    if (check.kind == FileKind::Regular)
        check.size = static_cast<std::uint64_t>(info.st_size);
    return check;
}

std::string FileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
    case FileKind::Regular:
        return {};
    case FileKind::Folder:
        return "a folder";
    case FileKind::Device:
        return "a device";
    case FileKind::Pipe:
        return "a named pipe";
    case FileKind::Socket:
        return "a socket";
    case FileKind::DanglingLink:
        return "a link to nothing";
    case FileKind::LoopingLink:
        return "a link that loops";
    case FileKind::Unknown:
        break;
    }
    return "something that cannot be looked at";
}
