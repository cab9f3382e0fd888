#include "platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    EXPECT_EQ(QtSettingsStore().FilePath(), ExpectedFile());
}

TEST(QtSettingsStore, ValuesSurviveANewStore)
{
    {
        QtSettingsStore store;
        store.SetInt("Setup", "SerialPort", 7);
        store.SetString("Ports", "COM1", "/dev/serial/by-id/usb-Adapter,Port0");
        store.Flush();
    }
    const QtSettingsStore store;
    EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 7);
    EXPECT_EQ(store.GetString("Ports", "COM1"), "/dev/serial/by-id/usb-Adapter,Port0");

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
    EXPECT_EQ(store.GetInt("Setup", "NeverWritten", 1), 1);
    EXPECT_EQ(store.GetInt("Setup", "Garbage", 1), 1);
    EXPECT_EQ(store.GetInt("Setup", "Spaced", 1), 12);
    EXPECT_EQ(store.GetString("Ports", "COM16"), std::nullopt);
    store.SetInt("Setup", "Negative", -1);
    EXPECT_EQ(store.GetInt("Setup", "Negative", 1), -1);
}

} // namespace
