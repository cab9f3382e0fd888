#include "platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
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

// A settings file of exactly `size` bytes that sets the serial port to 7.
QByteArray SettingsOfSize(qint64 size)
{
    QByteArray text = "[Setup]\nSerialPort=7\n[Padding]\nFill=";
    text.append(QByteArray(size - text.size() - 1, 'x'));
    text.append('\n');
    return text;
}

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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(QtSettingsStore, AFileAboveOneMegabyteIsSetAsideWholeAndTheStoreStartsEmpty)
{
    constexpr qint64 kLimit = QtSettingsStore::kMaxFileBytes;
    ASSERT_EQ(kLimit, 1024 * 1024);
    {
        WriteSettingsFile(SettingsOfSize(kLimit));
        const QtSettingsStore store;
        EXPECT_EQ(store.SetAsideFile(), "");
        EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 7);
    }

    std::vector<std::string> asides;
    for (const qint64 size : {kLimit + 1, 3 * kLimit}) {
        const QByteArray original = SettingsOfSize(size);
        WriteSettingsFile(original);
        QtSettingsStore store;
        const std::string aside = store.SetAsideFile();
        ASSERT_FALSE(aside.empty()) << size;
        EXPECT_EQ(QFileInfo(QString::fromStdString(aside)).path(),
                  QFileInfo(QString::fromStdString(ExpectedFile())).path());
        EXPECT_EQ(ReadWhole(aside), original) << "nothing of it is lost";
        EXPECT_EQ(store.GetInt("Setup", "SerialPort", 1), 1);
        store.SetInt("Setup", "SerialPort", 3);
        store.Flush();
        EXPECT_LT(QFileInfo(QString::fromStdString(ExpectedFile())).size(), 100);
        asides.push_back(aside);
    }
    EXPECT_NE(asides[0], asides[1]) << "a second one does not replace the first";
    EXPECT_EQ(ReadWhole(asides[0]), SettingsOfSize(kLimit + 1));

    const QtSettingsStore after;
    EXPECT_EQ(after.SetAsideFile(), "");
    EXPECT_EQ(after.GetInt("Setup", "SerialPort", 1), 3);
    for (const std::string& aside : asides)
        QFile::remove(QString::fromStdString(aside));
}

} // namespace
