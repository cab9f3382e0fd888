/*
 * Checks that settings outlast the store that wrote them and that an unfit settings file neither
 * stops the start nor gets damaged. The tests put a file, link or other object at the one path the
 * store uses, build a store on it, and then look at both the store's answers and what is on disk.
 * Stores live in inner blocks where the checks must come after their destruction. Since all tests
 * share that path, they have to remove whatever would disturb the next one.
 */
#include "platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// The test main points XDG_CONFIG_HOME at a private folder before any
// QSettings exists, so these tests write there and nowhere else.
std::string ExpectedFile()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir(home).filePath(QStringLiteral("Ostra Audio/T-RX Editor.ini")).toStdString();
}

TEST(QtSettingsStore, LivesInTheUsersConfigFolderUnderTheCompanyName)
{
    // Without the variable ExpectedFile() would be a relative path, and the store would not be
    // writing to the private folder.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    EXPECT_EQ(QtSettingsStore().FilePath(), ExpectedFile());
}

TEST(QtSettingsStore, ValuesSurviveANewStore)
{
    {
        QtSettingsStore store;
        store.SetInt("Setup", "SerialPort", 7);
        // The comma is deliberate: in an INI file QSettings takes an unquoted comma as a list
        // separator, and the value must come back as one string.
        store.SetString("Ports", "COM1", "/dev/serial/by-id/usb-Adapter,Port0");
        store.Flush();
    }
    const QtSettingsStore store;
    EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 7);
    EXPECT_EQ(store.GetString("Ports", "COM1"), "/dev/serial/by-id/usb-Adapter,Port0");

    // Reading the file itself shows that the values reached the disk, and not just another store
    // in the same process.
    QFile file(QString::fromStdString(ExpectedFile()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Setup]"));
    EXPECT_TRUE(text.contains("SerialPort=7"));
}

TEST(QtSettingsStore, MissingOrMalformedValuesGiveTheDefault)
{
    QtSettingsStore store;
    store.SetString("Setup", "Garbage", "twelve");
    store.SetString("Setup", "Spaced", " 12 ");
    // A missing key and a value that is no number both give the default, while blanks around a
    // number are ignored. A missing string is nullopt, so that it can be told from an empty one.
    EXPECT_EQ(store.GetInt("Setup", "NeverWritten", 1), 1);
    EXPECT_EQ(store.GetInt("Setup", "Garbage", 1), 1);
    EXPECT_EQ(store.GetInt("Setup", "Spaced", 1), 12);
    EXPECT_EQ(store.GetString("Ports", "COM16"), std::nullopt);
    // -1 is an ordinary value and must not be taken for a sign of failure.
    store.SetInt("Setup", "Negative", -1);
    EXPECT_EQ(store.GetInt("Setup", "Negative", 1), -1);
}

// A settings file of exactly `size` bytes that sets the serial port to 7.
QByteArray SettingsOfSize(qint64 size)
{
    QByteArray text = "[Setup]\nSerialPort=7\n[Padding]\nFill=";
    // The filler makes up the rest after the 36 bytes of header and the final newline: for 1048577
    // bytes that is 1048540 characters. `size` must be at least 37.
    text.append(QByteArray(size - text.size() - 1, 'x'));
    text.append('\n');
    return text;
}

// Returns void because ASSERT needs it. A failure here ends only this function, not the test that
// called it. The folder is made first, as no store may have created it yet.
void WriteSettingsFile(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(ExpectedFile())).path());
    QFile file(QString::fromStdString(ExpectedFile()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
}

QByteArray ReadWhole(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened reads as empty, the same as one without content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(QtSettingsStore, AFileAboveOneMegabyteIsSetAsideWholeAndTheStoreStartsEmpty)
{
    constexpr qint64 kLimit = QtSettingsStore::kMaxFileBytes;
    ASSERT_EQ(kLimit, 1024 * 1024);
    {
        // A file of exactly the limit is still read; the limit itself is allowed.
        WriteSettingsFile(SettingsOfSize(kLimit));
        const QtSettingsStore store;
        EXPECT_EQ(store.SetAsideFile(), "");
        EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 7);
    }

    std::vector<std::string> asides;
    // One byte too many and far too many: both must be moved away whole, not cut off at the limit.
    for (const qint64 size : {kLimit + 1, 3 * kLimit}) {
        const QByteArray original = SettingsOfSize(size);
        WriteSettingsFile(original);
        QtSettingsStore store;
        const std::string aside = store.SetAsideFile();
        ASSERT_FALSE(aside.empty()) << size;
        EXPECT_EQ(QFileInfo(QString::fromStdString(aside)).path(),
                  QFileInfo(QString::fromStdString(ExpectedFile())).path());
        EXPECT_EQ(ReadWhole(aside), original) << "nothing of it is lost";
        // The file said 7, so the default 1 shows that nothing of it was taken over.
        EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 1);
        store.SetInt("Setup", "SerialPort", 3);
        store.Flush();
        // The new file holds just the value set above; the padding did not come along.
        EXPECT_LT(QFileInfo(QString::fromStdString(ExpectedFile())).size(), 100);
        asides.push_back(aside);
    }
    EXPECT_NE(asides[0], asides[1]) << "a second one does not replace the first";
    EXPECT_EQ(ReadWhole(asides[0]), SettingsOfSize(kLimit + 1));

    // The small file is read normally again and holds the 3 written in the last round.
    const QtSettingsStore after;
    EXPECT_EQ(after.SetAsideFile(), "");
    EXPECT_EQ(after.GetInt("Setup", "SerialPort", 1), 3);
    // The link test lists this folder and expects the settings file alone, so files set aside must
    // not stay behind.
    for (const std::string& aside : asides)
        QFile::remove(QString::fromStdString(aside));
}

// ---------------------------------------------------------------- what the file is

// What a path names, compared before and after a store used it: its kind,
// device number, link text and bytes.
struct Fingerprint {
    // Stays 0 when the path names nothing, since an existing object has its type in the mode. Two
    // missing paths therefore compare equal.
    mode_t mode = 0;
    dev_t device = 0;
    std::string link;
    QByteArray bytes;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint FingerprintOf(const std::string& path)
{
    Fingerprint print;
    struct stat info {};
    // lstat() looks at a link itself and not at its target, so a link replaced by a file shows up
    // as a change.
    if (::lstat(path.c_str(), &info) != 0)
        return print;
    print.mode = info.st_mode;
    print.device = info.st_rdev;
    if (S_ISLNK(info.st_mode)) {
        std::array<char, 4096> text{};
        // readlink() adds no terminating zero, so the returned length sets the end of the text. On
        // failure it is -1 and the text stays empty.
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        print.link.assign(text.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISREG(info.st_mode)) {
        // Only regular files are read: opening a FIFO could block, and some devices never come to
        // an end.
        print.bytes = ReadWhole(path);
    }
    return print;
}

// Starts a test with nothing at the settings path and a second folder for link targets outside the
// settings' folder. What a test leaves at the path is removed even if an ASSERT ended it early.
class SettingsFileKinds : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
        QFile::remove(QString::fromStdString(file));
        ASSERT_TRUE(elsewhere.isValid());
    }
    // unlink() takes files, links and FIFOs, rmdir() an empty folder. The call that does not fit
    // fails without effect, so the kind need not be known.
    void TearDown() override
    {
        ::unlink(file.c_str());
        ::rmdir(file.c_str());
    }
    std::string Elsewhere(const char* name) const { return QDir(elsewhere.path()).filePath(name).toStdString(); }

    const std::string file = ExpectedFile();
    QTemporaryDir elsewhere;
};

// A link to a regular file, as dotfile managers make it, is read and
// written through; the link stays a link.
TEST_F(SettingsFileKinds, ALinkToARegularFileIsWrittenThroughAndStaysALink)
{
    const std::string target = Elsewhere("T-RX Editor.ini");
    {
        QFile out(QString::fromStdString(target));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Setup]\nSerialPort=7\n");
    }
    ASSERT_EQ(::symlink(target.c_str(), file.c_str()), 0);
    // Keeps the target's inode number. Writing a new file and renaming it over the target would
    // change that number, though the content would look right.
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    {
        QtSettingsStore store;
        EXPECT_EQ(store.UnusableReason(), "");
        EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 7);
        store.SetInt("Setup", "SerialPort", 9);
        store.SetString("Ports", "COM2", "/dev/ttyUSB1");
        store.Flush();
        // Set after the flush and not flushed again, so the 8 found below must have been written
        // when the store was destroyed.
        store.SetInt("Setup", "SerialPort", 8);
    }
    EXPECT_EQ(FingerprintOf(file).link, target);
    EXPECT_TRUE(ReadWhole(target).contains("SerialPort=8"));
    EXPECT_EQ(QtSettingsStore().GetInt("Setup", "SerialPort", 1), 8);
    EXPECT_EQ(QtSettingsStore().GetString("Ports", "COM2"), "/dev/ttyUSB1");
    // Outside the settings' folder the target is written into, not replaced
    // by a file made beside it; no scratch file is left in the folder.
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Hidden and System make the listing include dot files and broken links, which a leftover
    // scratch or lock file could be.
    const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    EXPECT_EQ(QDir(elsewhere.path()).entryList(entries), QStringList{QStringLiteral("T-RX Editor.ini")});
    EXPECT_EQ(QDir(QFileInfo(QString::fromStdString(file)).path()).entryList(entries),
              QStringList{QStringLiteral("T-RX Editor.ini")});
}

// Anything else in the file's place is never written, nor opened so that
// the start could block (a FIFO without a writer would): the store starts
// on defaults, says which file and why, and keeps its values in memory.
TEST_F(SettingsFileKinds, AnythingButARegularFileIsLeftAsItIsAndTheStoreStartsOnDefaults)
{
    // One kind of object: `make` puts it at the given place and returns whether that worked, and
    // `says` is the wording the store's reason must contain.
    struct Case {
        const char* what;
        std::function<bool(const std::string& place)> make;
        const char* says;
    };
    const std::string device = Elsewhere("zero");
    // A device of the test's own where it may make one; /dev/null where not.
    const bool ownDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    const std::string deviceTarget = ownDevice ? device : "/dev/null";
    const std::string loopA = Elsewhere("loop-a");
    const std::string loopB = Elsewhere("loop-b");
    // A link may name a target that does not exist yet, so the first can be made before the
    // second. Following either one goes round without end.
    ASSERT_EQ(::symlink(loopB.c_str(), loopA.c_str()), 0);
    ASSERT_EQ(::symlink(loopA.c_str(), loopB.c_str()), 0);
    const std::vector<Case> cases = {
        {"link to a device", [&](const std::string& p) { return ::symlink(deviceTarget.c_str(), p.c_str()) == 0; },
         "is a device"},
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "is a named pipe"},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, "is a folder"},
        {"dangling link",
         [&](const std::string& p) { return ::symlink(Elsewhere("never-made.ini").c_str(), p.c_str()) == 0; },
         "is a link to nothing"},
        {"looping link", [&](const std::string& p) { return ::symlink(loopA.c_str(), p.c_str()) == 0; },
         "is a link that loops"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.make(file)) << c.what;
        const Fingerprint before = FingerprintOf(file);
        // Taken of the device itself, because the fingerprint of the link would not show a change
        // to what it leads to.
        const Fingerprint targetBefore = FingerprintOf(deviceTarget);
        {
            QtSettingsStore store;
            const std::string reason = store.UnusableReason();
            // The reason must name the settings path, where the user would look, and not just the
            // target of a link.
            EXPECT_NE(reason.find(file), std::string::npos) << c.what << ": " << reason;
            EXPECT_NE(reason.find(c.says), std::string::npos) << c.what << ": " << reason;
            EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 1) << c.what;
            store.SetInt("Setup", "SerialPort", 4);
            EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 4) << c.what << ": kept for this run";
            // A flush with no usable file must leave the place alone. The comparisons wait until
            // the block has ended, so that they also cover what the store does on destruction.
            store.Flush();
        }
        EXPECT_EQ(FingerprintOf(file), before) << c.what;
        EXPECT_EQ(FingerprintOf(deviceTarget), targetBefore) << c.what;
        // Writing through the dangling link would have created its target.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Elsewhere("never-made.ini")))) << c.what;
        ::unlink(file.c_str());
        ::rmdir(file.c_str());
    }
    // A store that replaced the device by a regular file would fail here, as the node must still
    // be a character device with the same number.
    if (ownDevice) {
        struct stat info {};
        ASSERT_EQ(::lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_EQ(info.st_rdev, makedev(1, 5));
    }
}

} // namespace
