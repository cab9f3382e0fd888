#pragma once

// Settings files neither the editor nor trx-ctl can use, and a way to see
// what a run did to the folders around them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace settingsfiles {

namespace fs = std::filesystem;

// What lstat says of a folder's entry, with a link's text and a small
// readable file's bytes.
struct Entry {
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    std::int64_t modified = 0;
    std::string link;
    std::string bytes;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

inline Entry EntryOf(const fs::path& path)
{
    Entry entry;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return entry;
    entry.inode = info.st_ino;
    entry.mode = info.st_mode;
    entry.size = info.st_size;
    entry.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (S_ISLNK(info.st_mode)) {
        entry.link = fs::read_symlink(path).string();
    } else if (S_ISREG(info.st_mode) && info.st_size < 65536 && (info.st_mode & 0444) != 0) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        entry.bytes = text.str();
    }
    return entry;
}

inline Snapshot SnapshotOf(const fs::path& folder)
{
    Snapshot snapshot;
    std::error_code ignored;
    for (const auto& item : fs::directory_iterator(folder, ignored))
        snapshot[item.path().filename().string()] = EntryOf(item.path());
    return snapshot;
}

inline bool WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A gigabyte that takes no room: its length is all that is looked at.
inline bool WriteHuge(const fs::path& path)
{
    if (!WriteBytes(path, "[Setup]\nSerialPort=7\n"))
        return false;
    std::error_code error;
    fs::resize_file(path, std::uintmax_t{1} << 30, error);
    return !error;
}

inline std::string RandomBytes()
{
    std::mt19937 random(35);
    std::string bytes(4096, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct Case {
    const char* what;
    // Makes the settings file `file`, and what a link leads to in `elsewhere`.
    std::function<bool(const fs::path& file, const fs::path& elsewhere)> make;
    // What the editor's window says, and trx-ctl's one line.
    const char* editorSays;
    const char* ctlSays;
    // The name the editor keeps the file (or the link) under; empty when it
    // stays in its place.
    const char* aside;
};

inline const Case kCases[] = {
    {"unreadable",
     [](const fs::path& file, const fs::path&) {
         return WriteBytes(file, "[Setup]\nSerialPort=5\n") && ::chmod(file.c_str(), 0) == 0;
     },
     "cannot be read (Permission denied)", "cannot be read: Permission denied", ""},
    {"random bytes", [](const fs::path& file, const fs::path&) { return WriteBytes(file, RandomBytes()); },
     "could not be read as settings", "does not read as settings", "T-RX Editor.ini.bad"},
    {"oversized", [](const fs::path& file, const fs::path&) { return WriteHuge(file); }, "was too large to be read",
     "is too large to be read (1073741824 bytes)", "T-RX Editor.ini.too-large"},
    {"oversized behind a link",
     [](const fs::path& file, const fs::path& elsewhere) {
         return WriteHuge(elsewhere / "T-RX Editor.ini") &&
                ::symlink((elsewhere / "T-RX Editor.ini").c_str(), file.c_str()) == 0;
     },
     "was too large to be read", "is too large to be read (1073741824 bytes)", "T-RX Editor.ini.too-large"},
};

// For a test's name.
inline std::string NameOf(const Case& c)
{
    std::string name;
    for (const char* p = c.what; *p != '\0'; ++p)
        name += (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ? *p : '_';
    return name;
}

} // namespace settingsfiles
