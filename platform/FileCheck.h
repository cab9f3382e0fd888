#pragma once

#include <cstdint>
#include <string>

// What a path names, looked at before the file is opened: only a regular
// file (or a link to one) is ever read or written as one of the program's
// files. A device, a pipe, a socket or a folder is never opened for writing,
// nor opened in a way that can block. A plain interface, so the records'
// files may use it; platform/posix/FileCheck.cpp answers it over POSIX.
enum class FileKind {
    Missing, // nothing there: a new file may be made
    Regular, // a regular file, directly or through links
    Folder,
    Device, // a character or block device
    Pipe,   // a FIFO
    Socket,
    DanglingLink,
    LoopingLink,
    Unknown, // cannot be looked at (no permission on the folder, ...)
};

struct FileCheck {
    FileKind kind = FileKind::Missing;
    // The file to open: the path itself, or the regular file its links lead to.
    std::string target;
    bool throughLink = false;
    // The length of a regular file.
    std::uint64_t size = 0;

    // Nothing there, or a regular file: the program may make or replace it.
    bool Usable() const { return kind == FileKind::Missing || kind == FileKind::Regular; }
};

FileCheck CheckFile(const std::string& path);

// "a folder", "a device", "a named pipe", ... for messages; empty for a
// usable kind.
std::string FileKindText(FileKind kind);
