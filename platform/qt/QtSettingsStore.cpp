#include "platform/qt/QtSettingsStore.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace {

QString KeyOf(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

} // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ostra Audio"),
                                            QStringLiteral("T-RX Editor")))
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
