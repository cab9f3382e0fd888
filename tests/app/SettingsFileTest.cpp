// A main window on the fake platform with the real settings store, started
// on settings files it cannot use: what it says, what it writes, and that
// everything else stays as it was.
#include "SettingsFileCases.h"
#include "app/Console.h"
#include "platform/fake/FakePlatform.h"
#include "platform/qt/QtSettingsStore.h"

#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;
using settingsfiles::Snapshot;
using settingsfiles::SnapshotOf;

namespace {

// Root reads a file of mode 000 all the same; this thread lets go of that
// privilege while it lasts, as if it were the user.
class AsTheUser {
public:
    AsTheUser()
    {
        // Version 3 of this call spreads the capabilities over two 32-bit words, hence the arrays
        // of two. The pid in the header stays zero, which means the calling thread.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective bits are cleared. The permitted ones stay, and they are what lets the
        // destructor raise the privilege again. For an ordinary user the bits are clear already
        // and nothing changes.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~AsTheUser()
    {
        // Runs only after a successful lowering, so a failed capget never writes back the empty
        // saved_.
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the saved set a second time, perhaps in the middle of another object's
    // life.
    AsTheUser(const AsTheUser&) = delete;
    AsTheUser& operator=(const AsTheUser&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

class SettingsFileAtStart : public ::testing::TestWithParam<settingsfiles::Case> {
protected:
    void SetUp() override
    {
        // The folder lies under this variable and is deleted just below, so it must be set before
        // anything is removed.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        ASSERT_TRUE(elsewhereFolder.isValid());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up cannot hide the
        // result of the test.
        fs::remove_all(folder, ignored);
    }

    // Members are initialised in this order: file is built from folder, and elsewhere from the
    // temporary folder declared before it.
    const fs::path folder = fs::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) / "Ostra Audio";
    const fs::path file = folder / "T-RX Editor.ini";
    QTemporaryDir elsewhereFolder;
    const fs::path elsewhere = elsewhereFolder.path().toStdString();
};

TEST_P(SettingsFileAtStart, IsToldOnceInTheWindowAndNothingButItsOwnFileIsHandled)
{
    const settingsfiles::Case& c = GetParam();
    ASSERT_TRUE(c.make(file, elsewhere));
    // Taken after the case has made its files and before the store sees them. Both snapshots are
    // what the end state is measured against.
    const Snapshot before = SnapshotOf(folder);
    const Snapshot elsewhereBefore = SnapshotOf(elsewhere);

    FakePlatform fake;
    std::unique_ptr<QtSettingsStore> store;
    {
        // Lowered only while the store is constructed. The snapshots need the full privilege to
        // read a file of mode 000, so the block ends here.
        const AsTheUser user;
        store = std::make_unique<QtSettingsStore>();
    }
    fake.platform.settings = store.get();
    auto console = std::make_unique<CConsole>(fake.platform);
    fake.host.SetClient(console.get());
    ASSERT_EQ(console->Create(fake.host), 0);
    EXPECT_TRUE(fake.dialogs.messages.empty()) << "not before the window is up";
    // No time passes, but work that is due at once runs, and with it the message.
    fake.timers.Advance(0);
    ASSERT_EQ(fake.dialogs.messages.size(), 1u);
    const std::string text = fake.dialogs.messages[0].text;
    EXPECT_NE(text.find(c.editorSays), std::string::npos) << text;
    fake.timers.Advance(1000);
    fake.host.Close();
    // The console goes before the store it points to, and both before the last snapshot, so that
    // writes at exit are in it.
    console.reset();
    store.reset();
    EXPECT_EQ(fake.dialogs.messages.size(), 1u) << "once";

    EXPECT_EQ(SnapshotOf(elsewhere), elsewhereBefore) << "nothing outside the folder is touched";
    Snapshot after = SnapshotOf(folder);
    // A case with no aside name is one where the file cannot be moved away. It ends inside this
    // branch.
    if (*c.aside == '\0') {
        EXPECT_NE(text.find(file.string()), std::string::npos) << text;
        EXPECT_NE(text.find("will not be kept"), std::string::npos) << "the settings are not kept: " << text;
        EXPECT_EQ(after, before) << "left as it is, not overwritten at exit";
        return;
    }
    // The file (or the link) is kept aside whole, and the defaults written
    // in its place.
    EXPECT_NE(text.find((folder / c.aside).string()), std::string::npos) << text;
    // Counted first because the [] below would add an empty entry for a missing name and so
    // falsify the size checked at the end.
    ASSERT_EQ(after.count(c.aside), 1u);
    EXPECT_EQ(after[c.aside], before.at("T-RX Editor.ini")) << "kept aside as it was";
    ASSERT_EQ(after.count("T-RX Editor.ini"), 1u);
    // Even where a link stood before, the new file must be a regular one and not be written
    // through the link.
    EXPECT_TRUE(S_ISREG(after["T-RX Editor.ini"].mode));
    EXPECT_NE(after["T-RX Editor.ini"].bytes.find("SerialPort=1"), std::string::npos) << after["T-RX Editor.ini"].bytes;
    // The file kept aside and the new one make two, so no temporary or lock file may remain.
    EXPECT_EQ(after.size(), 2u) << "nothing else is made";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileAtStart, ::testing::ValuesIn(settingsfiles::kCases),
                         [](const auto& param) { return settingsfiles::NameOf(param.param); });

} // namespace
