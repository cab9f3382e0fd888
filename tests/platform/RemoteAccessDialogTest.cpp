// Settings > Remote Access... over a remote that records what it is asked.
#include "platform/qt/RemoteAccessDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Stands in for the remote behind the dialog. Tests set its fields directly, and it notes what the
// dialog asks for. Setting a field tells nobody: the dialog hears of it only when Tell() runs the
// listeners.
struct RecordingRemote final : IRemoteAccess {
    RemoteAccessSettings settings;
    std::vector<RemoteAccessSettings> applied;
    std::string refusal;
    std::string url;
    std::vector<RemoteDeviceRow> devices;
    std::vector<int> revoked;
    int connected = 0;
    std::map<int, std::function<void()>> listeners;

    RemoteAccessSettings Settings() const override { return settings; }
    bool Apply(const RemoteAccessSettings& s, std::string& problem) override
    {
        // The request is noted before the answer is given, so refused settings are in `applied`
        // too. `settings` stays as it was either way.
        applied.push_back(s);
        problem = refusal;
        return refusal.empty();
    }
    std::string Problem() const override { return {}; }
    std::string PairingUrl() const override { return url; }
    std::vector<RemoteDeviceRow> Devices() const override { return devices; }
    void Revoke(int index) override
    {
        // `index` must be a row of `devices`, as erase() has no check. Listeners are told last, so
        // that they read the list without the row.
        revoked.push_back(index);
        devices.erase(devices.begin() + index);
        Tell();
    }
    int ConnectedCount() const override { return connected; }
    std::vector<RemoteAddressChoice> Addresses() const override
    {
        return {{"127.0.0.1", "This computer only"}, {"192.168.7.20", "eth0"}, {"0.0.0.0", "Every network"}};
    }
    int AddListener(std::function<void()> changed) override
    {
        // The key is worked out before the insertion and the size returned after it: with no
        // listener yet, both are 1.
        listeners[static_cast<int>(listeners.size()) + 1] = std::move(changed);
        return static_cast<int>(listeners.size());
    }
    void RemoveListener(int handle) override { listeners.erase(handle); }
    void Tell()
    {
        // A listener must not remove itself from within its call, as that would erase the entry
        // this loop stands on.
        for (auto& [handle, changed] : listeners)
            changed();
    }
};

template <typename T> T* Find(QDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. The
    // streamed name tells which widget was missing.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(RemoteAccessDialog, ShowsTheSettingsAndAppliesWhatTheFieldsHold)
{
    RecordingRemote remote;
    remote.settings = {true, "192.168.7.20", 9000, "/etc/remote/cert.pem", "/etc/remote/key.pem"};
    RemoteAccessDialog dialog(remote);
    EXPECT_TRUE(Find<QCheckBox>(dialog, "remoteOn")->isChecked());
    EXPECT_EQ(Find<QComboBox>(dialog, "remoteAddress")->currentText(), QStringLiteral("192.168.7.20  (eth0)"));
    EXPECT_EQ(Find<QSpinBox>(dialog, "remotePort")->value(), 9000);
    EXPECT_EQ(dialog.Fields().certificateFile, "/etc/remote/cert.pem");

    // A choice of the list is its address; a typed one is taken as typed.
    Find<QComboBox>(dialog, "remoteAddress")->setCurrentIndex(0);
    Find<QCheckBox>(dialog, "remoteOn")->setChecked(false);
    dialog.ApplyFields();
    // Exactly one request: neither building the dialog nor changing its fields applied anything,
    // only ApplyFields() did.
    ASSERT_EQ(remote.applied.size(), 1u);
    EXPECT_FALSE(remote.applied[0].on);
    EXPECT_EQ(remote.applied[0].address, "127.0.0.1");
    Find<QComboBox>(dialog, "remoteAddress")->setEditText(QStringLiteral(" 10.1.2.3 "));
    EXPECT_EQ(dialog.Fields().address, "10.1.2.3");

    // From here Apply() returns false with this text, which the dialog has to show in its state
    // label.
    remote.refusal = "cannot listen on 10.1.2.3:9000: The address is not available";
    dialog.ApplyFields();
    EXPECT_TRUE(Find<QLabel>(dialog, "remoteState")->text().contains(QStringLiteral("The address is not available")));
}

TEST(RemoteAccessDialog, ThePairingAddressComesWithItsQrCodeAndFollowsTheRemote)
{
    RecordingRemote remote;
    remote.settings.on = true;
    RemoteAccessDialog dialog(remote);
    // `on` is already true here, so the code must depend on the pairing address and not on the
    // switch.
    EXPECT_TRUE(Find<QLabel>(dialog, "remoteQr")->pixmap().isNull()) << "not serving: no code";

    remote.url = "http://192.168.7.20:8370/pair?code=ABCD2345";
    remote.connected = 2;
    // No event loop runs in this test, so the labels must be brought up to date within this call.
    remote.Tell();
    EXPECT_TRUE(Find<QLabel>(dialog, "remoteUrl")->text().contains(QString::fromStdString(remote.url)));
    EXPECT_FALSE(Find<QLabel>(dialog, "remoteQr")->pixmap().isNull());
    EXPECT_EQ(Find<QLabel>(dialog, "remoteState")->text(), QStringLiteral("2 remotes connected."));

    const QImage code = RemoteAccessDialog::QrCode(remote.url, 1);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    // Modules of a version-3 code and its quiet zone, 1 pixel each; the
    // three finder patterns' corners are dark.
    EXPECT_EQ((code.width() - 8 - 21) % 4, 0);
    // At 1 pixel a module the quiet zone takes 4 pixels on each side, so (4, 4) is the first
    // module and (0, 0) is margin. A version-3 side is 29 modules, giving 29 + 8 = 37 pixels, and
    // 37 - 8 - 21 = 8 divides by 4.
    EXPECT_EQ(code.pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(code.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_NE(RemoteAccessDialog::QrCode(remote.url + "X", 1), code);
}

TEST(RemoteAccessDialog, ADeviceIsRevokedByItsRowAndTheDialogLetsGoOfTheRemote)
{
    RecordingRemote remote;
    remote.devices = {{"Tablet", "2027-01-04T03:00:00Z", "2027-01-04T04:00:00Z"}, {"Phone", "", ""}};
    {
        RemoteAccessDialog dialog(remote);
        auto* devices = Find<QTreeWidget>(dialog, "remoteDevices");
        ASSERT_EQ(devices->topLevelItemCount(), 2);
        // Column 2 shows the third value of the row, 04:00 and not 03:00, rewritten from its ISO
        // form. An empty time becomes a dash.
        EXPECT_EQ(devices->topLevelItem(0)->text(2), QStringLiteral("2027-01-04 04:00:00 UTC"));
        EXPECT_EQ(devices->topLevelItem(1)->text(2), QStringLiteral("-"));
        auto* revoke = Find<QPushButton>(dialog, "remoteRevoke");
        EXPECT_FALSE(revoke->isEnabled()) << "nothing chosen";
        devices->setCurrentItem(devices->topLevelItem(1));
        // click() does nothing on a disabled button, so choosing the row must have enabled it. The
        // click runs through Revoke(1) and Tell() before it returns, which is why the shorter list
        // can be checked at once.
        revoke->click();
        EXPECT_EQ(remote.revoked, std::vector<int>{1});
        ASSERT_EQ(devices->topLevelItemCount(), 1);
        EXPECT_EQ(devices->topLevelItem(0)->text(0), QStringLiteral("Tablet"));
        EXPECT_EQ(remote.listeners.size(), 1u);
    }
    // The remote outlives the dialog here. A listener left behind would be called into a destroyed
    // dialog at the next Tell().
    EXPECT_TRUE(remote.listeners.empty());
}

} // namespace
