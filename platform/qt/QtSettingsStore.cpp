#include "platform/qt/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

const QString kOrganisation = QStringLiteral("Ostra Audio");
const QString kApplication = QStringLiteral("T-RX Editor");

QString KeyOf(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Where QSettings keeps the user's INI file, known before it reads it.
QString SettingsFilePath()
{
    const QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return config.filePath(kOrganisation + QLatin1Char('/') + kApplication + QStringLiteral(".ini"));
}

// Renames an oversized file to the first free name beside it and returns
// that name; empty when the file is small enough or cannot be renamed (it is
// then read as it is).
std::string SetAsideIfTooLarge(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= QtSettingsStore::kMaxFileBytes)
        return {};
    const QString base = path + QStringLiteral(".too-large");
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('.') + QString::number(n);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(path, aside))
        return {};
    return aside.toStdString();
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : setAside_(SetAsideIfTooLarge(SettingsFilePath())),
      settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication))
{
}

QtSettingsStore::~QtSettingsStore()
{
    settings_->sync();
}

int QtSettingsStore::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    // An unreadable file or a value that is not a number gives the default.
    if (settings_->status() == QSettings::FormatError)
        return defaultValue;
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void QtSettingsStore::SetInt(const std::string& section, const std::string& key, int value)
{
    settings_->setValue(KeyOf(section, key), value);
}

std::optional<std::string> QtSettingsStore::GetString(const std::string& section, const std::string& key) const
{
    if (settings_->status() == QSettings::FormatError)
        return std::nullopt;
    const QVariant value = settings_->value(KeyOf(section, key));
    if (!value.isValid())
        return std::nullopt;
    // The INI format reads a value with a comma in it as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    settings_->setValue(KeyOf(section, key), QString::fromStdString(value));
}

void QtSettingsStore::Flush()
{
    settings_->sync();
}

std::string QtSettingsStore::FilePath() const
{
    return settings_->fileName().toStdString();
}
