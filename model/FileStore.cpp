#include "model/FileStore.h"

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

// Writes to the file a symbolic link names, not over the link itself.
std::string ResolveTarget(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec))
        return path;
    const auto target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

constexpr std::string_view kTemporaryMark = ".tmp";
constexpr std::size_t kTemporaryDigits = 6;

// The temporary file is locked while it is written, so that a save of the
// same file elsewhere can tell it from one an interrupted save left behind.
CFileDescriptor CreateTemporaryBeside(const std::string& target, std::string& tempPath)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = target + std::string(kTemporaryMark) + std::to_string(random() % 1000000);
        CFileDescriptor fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.IsOpen()) {
            if (errno != EEXIST)
                return fd;
            continue;
        }
        struct stat info {};
        if (::flock(fd.Get(), LOCK_EX) == 0 && ::fstat(fd.Get(), &info) == 0 && info.st_nlink > 0)
            return fd;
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

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, const ChunkWriter& writer)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint8_t* data = bytes.data() + done;
        const std::size_t size = bytes.size() - done;
        const ssize_t n = writer ? writer(fd, data, size) : ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A file that exists must be one we may write: the rename would otherwise
// replace a file the user protected. Non-blocking, so a pipe without a
// reader is refused instead of hanging the window.
bool MayReplace(const std::string& target)
{
    CFileDescriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    return fd.IsOpen() || errno == ENOENT;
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
    // Non-blocking so that a named pipe cannot hang the window; only regular
    // files are taken.
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FilePrefix prefix;
    std::array<std::uint8_t, 4096> chunk{};
    for (;;) {
        if (extent == ReadExtent::Prefix && prefix.bytes.size() >= keep)
            return prefix;
        const std::size_t want =
            extent == ReadExtent::Prefix ? std::min(chunk.size(), keep - prefix.bytes.size()) : chunk.size();
        const ssize_t n = ::read(fd.Get(), chunk.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return prefix;
        const auto got = static_cast<std::size_t>(n);
        const std::size_t take = std::min(got, keep - std::min(keep, prefix.bytes.size()));
        prefix.bytes.insert(prefix.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        prefix.length += got;
    }
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, const ChunkWriter& writer)
{
    const std::string target = ResolveTarget(path);
    if (!MayReplace(target))
        return false;
    RemoveStaleTemporaries(target);
    std::string tempPath;
    CFileDescriptor fd = CreateTemporaryBeside(target, tempPath);
    if (!fd.IsOpen())
        return false;

    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.Get(), old.st_mode & 07777);

    const bool written = WriteAll(fd.Get(), bytes, writer) && ::fsync(fd.Get()) == 0;
    const bool closed = fd.Close();
    if (!written || !closed || ::rename(tempPath.c_str(), target.c_str()) != 0) {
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
