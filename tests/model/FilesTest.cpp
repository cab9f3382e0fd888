/*
 * Runs the save and load functions for projects, presets and firmware images against real files,
 * and compares both the result codes and the bytes left on disk. Most tests work in a scratch
 * folder that the fixture makes before and deletes after each of them. Failures are provoked in
 * two ways: by paths that the system refuses, and by a ChunkWriter handed to the save, which
 * stands in for the write step and fails on demand. After a failed save the tests check that the
 * old file is whole and, in several cases, that the folder holds no extra entry. The last two
 * tests touch no disk and check message texts, file filters and the default extension.
 */
#include "FileSizeLimit.h"
#include "model/FileMessages.h"
#include "model/FileReason.h"
#include "model/PresetFile.h"
#include "model/ProjectFile.h"
#include "model/TransferImage.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process ID keep tests that run at the same time in separate
        // processes out of each other's folders. The remove that follows clears what a crashed run
        // with the same ID may have left, since entry counts need an empty start.
        m_dir =
            fs::temp_directory_path() / (std::string("trx-model-") + info->name() + "-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    // Creates or overwrites the file and returns its full path. The stream is closed when the
    // method returns, so the bytes are in the file before the caller goes on.
    std::string WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        const auto path = PathOf(name);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A file that can't be opened gives an empty vector, the same as an empty file. A test that
    // expects no bytes must therefore check separately that the file exists.
    static std::vector<std::uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Counts folders and links as well as files, but doesn't look inside subfolders. Tests compare
    // its size to prove that no temporary file stayed behind.
    std::vector<fs::path> Entries() const { return {fs::directory_iterator(m_dir), fs::directory_iterator()}; }

    fs::path m_dir;
};

// Settings that differ record by record and from the default.
std::vector<LoudspeakerSettings> Members(std::size_t n)
{
    std::vector<LoudspeakerSettings> members(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Record 2 gets a delay of 2007. The value fits 16 bits up to record 65 (65007), well
        // above the 17 records used here.
        members[i].delay = static_cast<std::uint16_t>(1000 * i + 7);
        members[i].level = static_cast<std::uint8_t>(i);
        // Switches one band off in each record, going round the six: record 7 has band 1 off.
        members[i].band[i % 6].on = 0;
    }
    return members;
}

// Writes a few bytes, then fails as a full disk would.
ChunkWriter FailingAfter(std::size_t allowed)
{
    // The lambda is mutable because it keeps its own count between calls. With 50 allowed and 264
    // bytes offered at once, the first call writes 50 and reports a short write; the next call
    // finds the allowance used up and fails with ENOSPC. With 0 allowed the very first call fails.
    return [allowed, written = std::size_t{0}](int fd, const std::uint8_t* data, std::size_t size) mutable {
        if (written >= allowed) {
            errno = ENOSPC;
            return ssize_t{-1};
        }
        const std::size_t n = std::min(size, allowed - written);
        written += n;
        return ::write(fd, data, n);
    };
}

TEST_F(FilesTest, ProjectRoundTrip)
{
    const auto members = Members(3);
    const auto path = PathOf("show.ksy");
    ASSERT_EQ(SaveProjectFile(path, members), FileResult::Ok);
    // The file is the records alone, with no header or trailer: three members make 132 bytes.
    EXPECT_EQ(fs::file_size(path), 3u * 44u);
    EXPECT_EQ(ReadBytes(path), BuildProject(members));

    const auto loaded = LoadProjectFile(path);
    EXPECT_EQ(loaded.result, FileResult::Ok);
    EXPECT_EQ(loaded.records, members);
}

TEST_F(FilesTest, ProjectLengths)
{
    struct Case {
        const char* what;
        std::size_t length;
        FileResult result;
        std::size_t records;
    };
    // The lengths sit around the 44-byte record and the limit of sixteen: 100 is two records and
    // 12 bytes over, 748 is seventeen whole records, 726 is sixteen and a half. A partial record
    // is an error even when sixteen whole ones come before it, while a whole surplus record is
    // dropped without one.
    const Case cases[] = {
        {"empty file: no members", 0, FileResult::Ok, 0},
        {"100 bytes: two records, then the short one", 100, FileResult::FormatError, 2},
        {"17 records: the 17th is dropped", 17 * 44, FileResult::Ok, 16},
        {"16.5 records: sixteen and the error", 16 * 44 + 22, FileResult::FormatError, 16},
    };
    // Seventeen records give 748 bytes, enough for the longest case to be cut from the front.
    const auto all = BuildProject(Members(17));
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.length));
        const auto loaded = LoadProjectFile(WriteBytes("p.ksy", bytes));
        EXPECT_EQ(loaded.result, c.result) << c.what;
        // Stops the test on a wrong count, because the loop below indexes the loaded records up to
        // the expected number.
        ASSERT_EQ(loaded.records.size(), c.records) << c.what;
        for (std::size_t i = 0; i < c.records; ++i)
            EXPECT_EQ(loaded.records[i], Members(17)[i]) << c.what << " record " << i;
    }
}

TEST_F(FilesTest, SavingNoMembersWritesAnEmptyFile)
{
    // The file starts with two records, 88 bytes, so the test also shows that saving an empty
    // project removes the old contents.
    const auto path = WriteBytes("old.ksy", BuildProject(Members(2)));
    ASSERT_EQ(SaveProjectFile(path, {}), FileResult::Ok);
    // Checked apart from the size, since an empty project must still leave a file that can be
    // loaded.
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FilesTest, OpenFailures)
{
    EXPECT_EQ(LoadProjectFile(PathOf("missing.ksy")).result, FileResult::OpenFailed);
    // A folder counts as a failure to open, not as a format error.
    EXPECT_EQ(LoadProjectFile(m_dir.string()).result, FileResult::OpenFailed);
    EXPECT_EQ(ImportPresetFile(PathOf("missing.kpr")).result, FileResult::OpenFailed);
}

TEST_F(FilesTest, SaveFailuresWhereNoFileCanBeMade)
{
    const auto plainFile = WriteBytes("plain", {1, 2, 3});
    // A parent folder that is missing, a parent that is a regular file, and a folder standing
    // where the file should go.
    const std::string refused[] = {PathOf("no-such-dir/show.ksy"), plainFile + "/show.ksy", m_dir.string()};
    for (const auto& path : refused) {
        EXPECT_EQ(SaveProjectFile(path, Members(1)), FileResult::SaveFailed) << path;
        EXPECT_EQ(ExportPresetFile(path, PresetRecord{}), FileResult::SaveFailed) << path;
    }
    EXPECT_EQ(ReadBytes(plainFile), (std::vector<std::uint8_t>{1, 2, 3}));
}

// Writes a chunk, then fails with `error`, as the disk or its driver would.
ChunkWriter FailingWith(int error)
{
    // The first call writes at most 10 bytes and reports that number, so the failure comes with a
    // partly written file. Later calls set the chosen errno and return -1.
    return [error, first = true](int fd, const std::uint8_t* data, std::size_t size) mutable {
        if (!first) {
            errno = error;
            return ssize_t{-1};
        }
        first = false;
        return ::write(fd, data, std::min<std::size_t>(size, 10));
    };
}

TEST_F(FilesTest, AFailedSaveSaysTheReasonOfTheStepThatFailed)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const auto plainFile = WriteBytes("plain", {1, 2, 3});
    fs::create_directory(PathOf("locked"));
    // Reading and entering the folder stay allowed, so the path resolves and the refusal comes
    // from the missing right to create a file in it.
    fs::permissions(PathOf("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes permission checks, so that row gets an empty reason and the loop skips it.
    const bool rootWritesAnything = ::geteuid() == 0;
    const struct {
        const char* what;
        std::string path;
        // The first four rows fail in this writer, the other four because of their path. The
        // writer that returns 0 sets no errno, so the save itself has to turn "nothing taken" into
        // the expected "No space left on device".
        ChunkWriter writer;
        std::string reason;
    } cases[] = {
        {"a full disk (the kernel's /dev/full takes the bytes)", PathOf("show.ksy"),
         [full](int, const std::uint8_t* data, std::size_t size) { return ::write(full, data, size); },
         "No space left on device"},
        {"a full quota", PathOf("show.ksy"), FailingWith(EDQUOT), "Disk quota exceeded"},
        {"a failing disk", PathOf("show.ksy"), FailingWith(EIO), "Input/output error"},
        {"a device that takes nothing more", PathOf("show.ksy"),
         [](int, const std::uint8_t*, std::size_t) { return ssize_t{0}; }, "No space left on device"},
        {"a missing folder", PathOf("no-such-dir/show.ksy"), {}, "No such file or directory"},
        {"a file taken for a folder", plainFile + "/show.ksy", {}, "Not a directory"},
        {"a folder in its place", m_dir.string(), {}, "Is a directory"},
        {"a folder without the right to write",
         PathOf("locked/show.ksy"),
         {},
         rootWritesAnything ? "" : "Permission denied"},
    };
    const auto old = BuildProject(Members(2));
    for (const auto& c : cases) {
        if (c.reason.empty())
            continue;
        // Puts the old contents back for each row, so the comparison at the end of the row covers
        // both the project save and the preset export.
        WriteBytes("show.ksy", old);
        std::error_code error;
        EXPECT_EQ(SaveProjectFile(c.path, Members(3), error, c.writer), FileResult::SaveFailed) << c.what;
        EXPECT_EQ(FileFailureReason(c.path, FileAccess::Write, error), c.reason) << c.what;
        std::error_code presetError;
        // The same writer serves both saves. If it remembers that its first chunk is gone, the
        // export merely fails sooner, with the same reason.
        EXPECT_EQ(ExportPresetFile(c.path, PresetRecord{}, presetError, c.writer), FileResult::SaveFailed) << c.what;
        EXPECT_EQ(FileFailureReason(c.path, FileAccess::Write, presetError), c.reason) << c.what;
        EXPECT_EQ(ReadBytes(PathOf("show.ksy")), old) << c.what;
    }
    ::close(full);
    fs::permissions(PathOf("locked"), fs::perms::owner_all);

    // The kernel's own refusal in the middle of the write.
    FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Held());
    std::error_code error;
    // Four records need 176 bytes, more than the limit of 100, and no writer is passed, so the
    // error comes from a real write. The 88 old bytes were written before the limit was set.
    EXPECT_EQ(SaveProjectFile(PathOf("show.ksy"), Members(4), error), FileResult::SaveFailed);
    EXPECT_EQ(error.message(), "File too large");
    EXPECT_EQ(ReadBytes(PathOf("show.ksy")), old);
}

TEST_F(FilesTest, AFailedReadSaysTheSystemsReason)
{
    const auto plainFile = WriteBytes("plain", {1, 2, 3});
    // Exactly one record long, so the length can't be the cause of the failure; the missing read
    // permission is.
    const auto locked = WriteBytes("locked.ksy", std::vector<std::uint8_t>(44, 0));
    fs::permissions(locked, fs::perms::none);
    const bool rootReadsAnything = ::geteuid() == 0;
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {PathOf("missing.ksy"), "No such file or directory"},
        {plainFile + "/show.ksy", "Not a directory"},
        {m_dir.string(), "Is a directory"},
        {locked, rootReadsAnything ? "" : "Permission denied"},
    };
    for (const auto& c : cases) {
        if (c.reason.empty())
            continue;
        std::error_code error;
        EXPECT_EQ(LoadProjectFile(c.path, error).result, FileResult::OpenFailed) << c.path;
        EXPECT_EQ(FileFailureReason(c.path, FileAccess::Read, error), c.reason) << c.path;
        EXPECT_EQ(ImportPresetFile(c.path, error).result, FileResult::OpenFailed) << c.path;
        EXPECT_EQ(FileFailureReason(c.path, FileAccess::Read, error), c.reason) << c.path;
        // The image loader returns its system error inside the result instead of through an
        // argument, but the same path must give the same reason text.
        const TransferImage image = LoadFirmwareImage(c.path);
        EXPECT_EQ(image.problem, ImageProblem::OpenFailed) << c.path;
        EXPECT_EQ(FileFailureReason(c.path, FileAccess::Read, image.error), c.reason) << c.path;
    }
}

TEST_F(FilesTest, InterruptedSaveLeavesTheOldFileWhole)
{
    const auto oldBytes = BuildProject(Members(4));
    const auto project = WriteBytes("show.ksy", oldBytes);
    // Six records are 264 bytes and the writer lets 50 through, so the write breaks off inside the
    // second record. The 176 old bytes must still be there, which means that the save can't write
    // straight into the old file.
    EXPECT_EQ(SaveProjectFile(project, Members(6), FailingAfter(50)), FileResult::SaveFailed);
    EXPECT_EQ(ReadBytes(project), oldBytes);

    PresetRecord preset;
    preset.model = 4;
    const auto presetPath = WriteBytes("one.kpr", std::vector<std::uint8_t>(156, 0xAB));
    // Here not a single byte is written. The old contents have the length of a preset but a
    // pattern of their own, so any change to them would show.
    EXPECT_EQ(ExportPresetFile(presetPath, preset, FailingAfter(0)), FileResult::SaveFailed);
    EXPECT_EQ(ReadBytes(presetPath), std::vector<std::uint8_t>(156, 0xAB));

    EXPECT_EQ(Entries().size(), 2u); // no temporary file is left behind
}

TEST_F(FilesTest, ASaveRemovesTheTemporaryFilesAnInterruptedSaveOfThatFileLeft)
{
    const auto project = WriteBytes("show.ksy", {1});
    // A leftover is the saved file's full name, then ".tmp" and one to six digits with nothing
    // after them. Seven digits, no digits, a letter among them, a further suffix or another file's
    // name all mean that the file is kept.
    const struct {
        const char* name;
        bool stale;
    } cases[] = {
        {"show.ksy.tmp0", true},     {"show.ksy.tmp123456", true},  {"show.ksy.tmp1234567", false},
        {"show.ksy.tmp", false},     {"show.ksy.tmp12a", false},    {"other.ksy.tmp123", false},
        {"xshow.ksy.tmp123", false}, {"show.ksy.tmp77.bak", false}, {"show.kpr.tmp5", false},
    };
    for (const auto& c : cases)
        WriteBytes(c.name, {9, 9});
    // The name fits the pattern of a leftover, but it belongs to a folder, which must stay.
    fs::create_directory(PathOf("show.ksy.tmp31"));
    // A save of the same file that is still being written holds its lock.
    const auto live = WriteBytes("show.ksy.tmp424242", {7});
    // A flock lock belongs to the open file description, so the lock taken here also conflicts
    // with a descriptor that the save opens in this same process. It must be held until the save
    // has returned, otherwise the file would pass for a leftover.
    const int liveFd = ::open(live.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    ASSERT_EQ(SaveProjectFile(project, Members(2)), FileResult::Ok);
    ::close(liveFd);

    EXPECT_EQ(ReadBytes(project), BuildProject(Members(2)));
    // Existence must be the opposite of stale, hence the comparison for inequality.
    for (const auto& c : cases)
        EXPECT_NE(fs::exists(PathOf(c.name)), c.stale) << c.name;
    EXPECT_TRUE(fs::is_directory(PathOf("show.ksy.tmp31")));
    EXPECT_EQ(ReadBytes(live), std::vector<std::uint8_t>{7});
    EXPECT_EQ(Entries().size(), 10u); // show.ksy, seven look-alikes, the folder, the live one
}

TEST_F(FilesTest, ASaveInTheMiddleOfAnotherOfTheSameFileLeavesItsTemporaryFileAlone)
{
    const auto project = WriteBytes("show.ksy", {1});
    bool nested = false;
    // Runs a complete second save of the same file from inside the first chunk of the outer one,
    // while the outer temporary file is open. The flag keeps later chunks from starting it again.
    const ChunkWriter writer = [&](int fd, const std::uint8_t* data, std::size_t size) {
        if (!nested) {
            nested = true;
            EXPECT_EQ(SaveProjectFile(project, Members(1)), FileResult::Ok);
        }
        return ::write(fd, data, size);
    };
    EXPECT_EQ(SaveProjectFile(project, Members(3), writer), FileResult::Ok);
    // Without this check the test would also pass if the save never called the writer.
    EXPECT_TRUE(nested);
    // The outer save finishes last, so its three records replace the single one that the inner
    // save put there.
    EXPECT_EQ(ReadBytes(project), BuildProject(Members(3)));
    EXPECT_EQ(Entries().size(), 1u);
}

TEST_F(FilesTest, SaveRefusesAFileThatCannotBeOpenedForWriting)
{
    // Opening a pipe for writing without a reader either blocks or, in non-blocking mode, fails at
    // once. The save must take the second way, or this test would hang.
    const auto pipe = PathOf("pipe.ksy");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto readOnly = WriteBytes("locked.ksy", {1, 2, 3});
    // The folder itself stays writable, so replacing the file by a rename would succeed. The save
    // has to respect the file's own permission.
    fs::permissions(readOnly, fs::perms::owner_read);
    const bool canCheckReadOnly = ::geteuid() != 0; // root writes anything

    EXPECT_EQ(SaveProjectFile(pipe, Members(1)), FileResult::SaveFailed);
    EXPECT_EQ(ExportPresetFile(pipe, PresetRecord{}), FileResult::SaveFailed);
    EXPECT_TRUE(fs::is_fifo(pipe)) << "a pipe without a reader is not replaced";
    if (canCheckReadOnly) {
        EXPECT_EQ(SaveProjectFile(readOnly, Members(1)), FileResult::SaveFailed);
        EXPECT_EQ(ReadBytes(readOnly), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(FilesTest, SaveKeepsPermissionsAndSymbolicLinks)
{
    const auto real = WriteBytes("real.ksy", {});
    // Read and write for the owner and read for the group: a mode set on purpose, so that a save
    // which makes a new file has to carry it over.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto link = PathOf("link.ksy");
    fs::create_symlink(real, link);

    ASSERT_EQ(SaveProjectFile(link, Members(1)), FileResult::Ok);
    // If the save replaced the link instead of the file it leads to, the link would be gone and
    // the real file would still be empty.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), BuildProject(Members(1)));
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What a save never replaces, reached through a link as through its own
// name: the save fails and the object, and whatever the link leads to, stay
// as they were.
TEST_F(FilesTest, SaveThroughALinkToAnythingButARegularFileIsRefused)
{
    const auto device = PathOf("zero");
    // Making a device node takes a privilege that ordinary users lack. Without it the link leads
    // to the system's /dev/null instead.
    const bool ownDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    const std::string deviceTarget = ownDevice ? device : "/dev/null";
    const auto pipe = PathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto folder = PathOf("folder");
    fs::create_directory(folder);
    // The two links point at each other, so resolving either one never reaches a file.
    fs::create_symlink(PathOf("loop-b"), PathOf("loop-a"));
    fs::create_symlink(PathOf("loop-a"), PathOf("loop-b"));
    const std::pair<const char*, std::string> links[] = {
        {"device", deviceTarget},      {"pipe", pipe}, {"folder", folder}, {"dangling", PathOf("never-made.ksy")},
        {"looping", PathOf("loop-a")},
    };
    for (const auto& [what, target] : links) {
        const auto link = PathOf(std::string("to-") + what + ".ksy");
        fs::create_symlink(target, link);
    }
    // Counted after all targets and links are made, so any later difference comes from the saves.
    // That includes the target of the dangling link, which must not come into being.
    const auto entries = Entries().size();
    for (const auto& [what, target] : links) {
        const auto link = PathOf(std::string("to-") + what + ".ksy");
        EXPECT_EQ(SaveProjectFile(link, Members(2)), FileResult::SaveFailed) << what;
        EXPECT_EQ(ExportPresetFile(link, PresetRecord{}), FileResult::SaveFailed) << what;
        EXPECT_TRUE(fs::is_symlink(link)) << what;
        EXPECT_EQ(fs::read_symlink(link), target) << what;
    }
    EXPECT_EQ(Entries().size(), entries) << "nothing made, no temporary file left";
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_empty(folder));
    struct stat info {};
    ASSERT_EQ(::stat(deviceTarget.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    if (ownDevice) {
        // The number is compared for the test's own node alone, since /dev/null has a different
        // one.
        EXPECT_EQ(info.st_rdev, makedev(1, 5));
    }
}

// A file far larger than any project is measured, never read: a sparse
// 20 GB file gets its message at once, with the records its first bytes hold.
TEST_F(FilesTest, AHugeSparseFileIsMeasuredNotRead)
{
    constexpr off_t kHuge = 20'000'000'000;
    // Guards the expected format error: with a whole number of records the length would be valid.
    // Here 20,000,000,000 leaves a remainder of 24 bytes.
    static_assert(kHuge % LoudspeakerSettings::kSize != 0);
    const auto huge = WriteBytes("huge.ksy", BuildProject(Members(3)));
    // Lengthens the file with a hole that reads as zeros and takes up almost no disk space. The
    // three real records stay at the front, and the other thirteen loaded ones come from the hole.
    ASSERT_EQ(::truncate(huge.c_str(), kHuge), 0);
    const auto project = LoadProjectFile(huge);
    EXPECT_EQ(project.result, FileResult::FormatError);
    ASSERT_EQ(project.records.size(), 16u);
    EXPECT_EQ(project.records[2], Members(3)[2]);

    // A whole number of records: the first sixteen, the rest dropped unread.
    constexpr off_t kWhole = off_t{500'000'000} * LoudspeakerSettings::kSize;
    // Now 22,000,000,000 bytes, a multiple of 44, so the same file loads without an error.
    ASSERT_EQ(::truncate(huge.c_str(), kWhole), 0);
    const auto whole = LoadProjectFile(huge);
    EXPECT_EQ(whole.result, FileResult::Ok);
    EXPECT_EQ(whole.records.size(), 16u);

    const auto preset = WriteBytes("huge.kpr", {});
    ASSERT_EQ(::truncate(preset.c_str(), kHuge), 0);
    // A preset may be longer than its record, so even this length is accepted, whereas the
    // firmware image below is turned down for its size.
    EXPECT_EQ(ImportPresetFile(preset).result, FileResult::Ok);

    const auto image = WriteBytes("huge.bin", {});
    ASSERT_EQ(::truncate(image.c_str(), kHuge), 0);
    EXPECT_EQ(LoadFirmwareImage(image).problem, ImageProblem::TooLarge);
}

TEST_F(FilesTest, PresetLengths)
{
    PresetRecord r;
    r.model = 5;
    r.info.SetName("Front fill");
    r.info.group = 3;
    r.settings.level = 12;
    const auto record = r.Bytes();
    auto bytes = std::vector<std::uint8_t>(record.begin(), record.end());

    // Adds 44 filler bytes after the 156 of the record; the import must ignore them.
    bytes.resize(200, 0x77);
    const auto longer = ImportPresetFile(WriteBytes("long.kpr", bytes));
    EXPECT_EQ(longer.result, FileResult::Ok);
    EXPECT_EQ(longer.record, r);

    // Cuts the filler and the record's last byte, leaving it one byte short.
    bytes.resize(155);
    EXPECT_EQ(ImportPresetFile(WriteBytes("short.kpr", bytes)).result, FileResult::FormatError);

    const auto path = PathOf("out.kpr");
    ASSERT_EQ(ExportPresetFile(path, r), FileResult::Ok);
    EXPECT_EQ(fs::file_size(path), 156u);
    EXPECT_EQ(ImportPresetFile(path).record, r);
}

TEST(FileMessages, TextsAndCaptions)
{
    struct Case {
        FileOperation op;
        FileResult result;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {FileOperation::SaveProject, FileResult::SaveFailed, "File could not be saved!", "Save Error"},
        {FileOperation::LoadProject, FileResult::OpenFailed, "File could not be opened!", "Load Error"},
        {FileOperation::LoadProject, FileResult::FormatError, "File Format Error!", "Load Error"},
        {FileOperation::ExportPreset, FileResult::SaveFailed, "File could not be saved!", "Export Error"},
        {FileOperation::ImportPreset, FileResult::OpenFailed, "File could not be opened!", "Import Error"},
        {FileOperation::ImportPreset, FileResult::FormatError, "File Format Error!", "Import Error"},
    };
    for (const auto& c : cases) {
        const auto message = MessageFor(c.op, c.result);
        // Stops the test when there is no message, because the next lines read through the
        // optional.
        ASSERT_TRUE(message.has_value()) << c.text;
        EXPECT_EQ(message->text, c.text);
        EXPECT_EQ(message->caption, c.caption);
    }
    // Success has no message, so a caller must check for a value before showing one.
    EXPECT_FALSE(MessageFor(FileOperation::LoadProject, FileResult::Ok).has_value());
    EXPECT_EQ(FileFilter(FileOperation::SaveProject), "Ostra Loudspeakers System (*.ksy)|*.ksy||");
    EXPECT_EQ(FileFilter(FileOperation::LoadProject), "Ostra Loudspeakers System (*.ksy)|*.ksy||");
    EXPECT_EQ(FileFilter(FileOperation::ImportPreset), "Ostra Loudspeaker Preset (*.kpr)|*.kpr||");
}

TEST(FileStore, DefaultExtension)
{
    // The extension is added when the last part of the path has none. Another extension such as
    // ".old" is kept, and the dot in the folder name "a.b" doesn't count as one.
    const std::pair<const char*, const char*> rows[] = {
        {"/home/a/show", "/home/a/show.ksy"},
        {"/home/a/show.ksy", "/home/a/show.ksy"},
        {"/home/a/show.old", "/home/a/show.old"},
        {"/home/a.b/show", "/home/a.b/show.ksy"},
    };
    for (const auto& [typed, saved] : rows)
        EXPECT_EQ(WithDefaultExtension(typed, "ksy"), saved);
}

} // namespace
