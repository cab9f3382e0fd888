#include "platform/qt/QtSettingsStore.h"

#include "platform/FileCheck.h"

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
std::string SetAsideIfTooLarge(const FileCheck& check)
{
    if (check.kind != FileKind::Regular || check.size <= static_cast<std::uint64_t>(QtSettingsStore::kMaxFileBytes))
        return {};
    const QString path = QFile::decodeName(check.target.c_str());
    const QString base = path + QStringLiteral(".too-large");
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('.') + QString::number(n);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(path, aside))
        return {};
    return aside.toStdString();
}

std::string UnusableText(const std::string& path, FileKind kind)
{
    return "The settings file\n" + path + "\nis " + FileKindText(kind) +
           ", not a file the editor can use. It is left as it is; the editor starts with its default settings "
           "and does not save them.";
}

} // namespace

QtSettingsStore::QtSettingsStore() : path_(QFile::encodeName(SettingsFilePath()).toStdString())
{
    // Looked at before anything opens it: a pipe would block the start and
    // a device would be overwritten at exit.
    const FileCheck check = CheckFile(path_);
    if (!check.Usable()) {
        unusable_ = UnusableText(path_, check.kind);
        return;
    }
    setAside_ = SetAsideIfTooLarge(check);
    // A link is read and written in its target's place: QSettings replaces
    // the file it is given by a rename beside it, so the link stays.
    settings_ = std::make_unique<QSettings>(QFile::decodeName(check.target.c_str()), QSettings::IniFormat);
}

QtSettingsStore::~QtSettingsStore()
{
    Flush();
}

bool QtSettingsStore::MayWrite() const
{
    if (!settings_)
        return false;
    // What took the file's place since the start is not written over.
    const FileCheck now = CheckFile(path_);
    return now.Usable() && (now.kind == FileKind::Missing || now.target == settings_->fileName().toStdString());
}

int QtSettingsStore::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    if (!settings_) {
        const auto kept = memory_.find(section + '/' + key);
        if (kept == memory_.end())
            return defaultValue;
        bool ok = false;
        const int number = QString::fromStdString(kept->second).trimmed().toInt(&ok);
        return ok ? number : defaultValue;
    }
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
    if (!settings_) {
        memory_[section + '/' + key] = std::to_string(value);
        return;
    }
    settings_->setValue(KeyOf(section, key), value);
}

std::optional<std::string> QtSettingsStore::GetString(const std::string& section, const std::string& key) const
{
    if (!settings_) {
        const auto kept = memory_.find(section + '/' + key);
        return kept == memory_.end() ? std::nullopt : std::optional<std::string>(kept->second);
    }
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
    if (!settings_) {
        memory_[section + '/' + key] = value;
        return;
    }
    settings_->setValue(KeyOf(section, key), QString::fromStdString(value));
}

void QtSettingsStore::Flush()
{
    if (MayWrite())
        settings_->sync();
}

std::string QtSettingsStore::FilePath() const
{
    return path_;
}
