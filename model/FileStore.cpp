#include "model/FileStore.h"

#include "platform/FileCheck.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The error errno holds now.
std::error_code LastError()
{
    return {errno, std::generic_category()};
}

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { Close(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFileDescriptor& operator=(CFileDescriptor&&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const bool ok = ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

constexpr std::string_view kTemporaryMark = ".tmp";
constexpr std::size_t kTemporaryDigits = 6;

// The temporary file is locked while it is written, so that a save of the
// same file elsewhere can tell it from one an interrupted save left behind.
CFileDescriptor CreateTemporaryBeside(const std::string& target, std::string& tempPath, std::error_code& error)
{
    std::random_device seed;
    std::mt19937 random(seed());
    error = std::make_error_code(std::errc::file_exists);
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = target + std::string(kTemporaryMark) + std::to_string(random() % 1000000);
        CFileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.IsOpen()) {
            if (errno != EEXIST) {
                error = LastError();
                return fd;
            }
            continue;
        }
        struct stat info {};
        if (::flock(fd.Get(), LOCK_EX) == 0 && ::fstat(fd.Get(), &info) == 0 && info.st_nlink > 0) {
            error.clear();
            return fd;
        }
        // Taken for stale by another save before the lock was ours: another name.
        if (info.st_nlink > 0)
            ::unlink(tempPath.c_str());
    }
    return CFileDescriptor(-1);
}

bool IsTemporaryOf(const std::string& name, const std::string& targetName)
{
    const std::string prefix = targetName + std::string(kTemporaryMark);
    if (name.size() <= prefix.size() || name.size() > prefix.size() + kTemporaryDigits || !name.starts_with(prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the temporary files an interrupted save of `target` left beside
// it. One that another save is still writing is locked and stays.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::filesystem::path path(target);
    const std::string targetName = path.filename().string();
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryOf(name, targetName))
            continue;
        CFileDescriptor fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        struct stat named {};
        if (!fd.IsOpen() || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file the name gives: not replaced since it was opened.
        if (::lstat(it->path().c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(it->path().c_str());
    }
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, const ChunkWriter& writer, std::error_code& error)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint8_t* data = bytes.data() + done;
        const std::size_t size = bytes.size() - done;
        const ssize_t n = writer ? writer(fd, data, size) : ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = LastError();
            return false;
        }
        // Nothing written and no error: the device takes no more.
        if (n == 0) {
            error = std::make_error_code(std::errc::no_space_on_device);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A file that exists must be one we may write: the rename would otherwise
// replace a file the user protected. Only a regular file is opened, and
// without blocking.
bool MayReplace(const std::string& target, std::error_code& error)
{
    CFileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.IsOpen()) {
        if (errno == ENOENT)
            return true;
        error = LastError();
        return false;
    }
    if (::fstat(fd.Get(), &info) != 0) {
        error = LastError();
        return false;
    }
    return S_ISREG(info.st_mode);
}

void SyncDirectoryOf(const std::string& path)
{
    const auto dir = std::filesystem::path(path).parent_path();
    CFileDescriptor fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen())
        ::fsync(fd.Get());
}

} // namespace

std::optional<FilePrefix> ReadFilePrefix(const std::string& path, std::size_t keep, ReadExtent extent)
{
    std::error_code ignored;
    return ReadFilePrefix(path, keep, extent, ignored);
}

std::optional<FilePrefix> ReadFilePrefix(const std::string& path, std::size_t keep, ReadExtent extent,
                                         std::error_code& error)
{
    error.clear();
    // Non-blocking so that a named pipe cannot hang the window; only regular
    // files are taken.
    if (CheckFile(path).kind != FileKind::Regular)
        return std::nullopt;
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) {
        error = LastError();
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    // The length comes from the file system, not from reading: a huge or
    // sparse file costs no more than a small one.
    FilePrefix prefix;
    if (extent == ReadExtent::WholeLength)
        prefix.length = static_cast<std::uint64_t>(info.st_size);
    std::array<std::uint8_t, 4096> chunk{};
    while (prefix.bytes.size() < keep) {
        const std::size_t want = std::min(chunk.size(), keep - prefix.bytes.size());
        const ssize_t n = ::read(fd.Get(), chunk.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = LastError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        prefix.bytes.insert(prefix.bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    if (extent == ReadExtent::Prefix)
        prefix.length = prefix.bytes.size();
    return prefix;
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, const ChunkWriter& writer)
{
    std::error_code ignored;
    return ReplaceFile(path, bytes, ignored, writer);
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, std::error_code& error,
                 const ChunkWriter& writer)
{
    error.clear();
    // Written in place of a link's target, keeping the link; nothing but a
    // regular file (or a new one) is ever replaced.
    const FileCheck check = CheckFile(path);
    if (!check.Usable())
        return false;
    const std::string& target = check.target;
    if (check.kind == FileKind::Regular && !MayReplace(target, error))
        return false;
    RemoveStaleTemporaries(target);
    std::string tempPath;
    CFileDescriptor fd = CreateTemporaryBeside(target, tempPath, error);
    if (!fd.IsOpen())
        return false;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.Get(), old.st_mode & 07777);

    // The first step that fails gives the reason: a full disk may only show
    // at the flush or the close.
    bool done = WriteAll(fd.Get(), bytes, writer, error);
    if (done && ::fsync(fd.Get()) != 0) {
        error = LastError();
        done = false;
    }
    if (!fd.Close() && done) {
        error = LastError();
        done = false;
    }
    if (done && ::rename(tempPath.c_str(), target.c_str()) != 0) {
        error = LastError();
        done = false;
    }
    if (!done) {
        ::unlink(tempPath.c_str());
        return false;
    }
    SyncDirectoryOf(target);
    return true;
}

std::string WithDefaultExtension(const std::string& path, std::string_view ext)
{
    const std::filesystem::path p(path);
    if (p.filename().empty() || p.has_extension())
        return path;
    return path + "." + std::string(ext);
}
