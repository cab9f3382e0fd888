#include "platform/qt/QtSettingsStore.h"

#include "platform/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// True when `target` (a resolved path) lies in the folder that `path` names
// its file in.
bool InFolderOf(const std::string& path, const std::string& target)
{
    char folder[PATH_MAX];
    return ::realpath(FolderOf(path).c_str(), folder) != nullptr && FolderOf(target) == folder;
}

struct Contents {
    QByteArray bytes;
    int error = 0;
};

// At most one byte more than a settings file may hold. Opened so that it
// cannot block, though only a regular file gets here.
Contents ReadContents(const std::string& path)
{
    Contents contents;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        contents.error = errno;
        return contents;
    }
    char buffer[1 << 16];
    while (contents.bytes.size() <= QtSettingsStore::kMaxFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            contents.error = errno;
        if (n <= 0)
            break;
        contents.bytes.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return contents;
}

// Renames `path` itself (a link stays a link, its target where it is) to
// the first free name of `path` + `suffix`, then .1, .2 ..., never over an
// existing file. The new name, or empty with errno set.
std::string RenameBeside(const std::string& path, const char* suffix)
{
    const std::string base = path + suffix;
    std::string aside = base;
    for (int n = 1;; ++n) {
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return {};
        aside = base + '.' + std::to_string(n);
    }
}

std::string UnusableText(const std::string& path, const std::string& what)
{
    return "The settings file\n" + path + "\n" + what +
           ". It is left as it is; the editor starts with its default settings, and settings changed while it runs "
           "will not be kept.";
}

} // namespace

QtSettingsStore::QtSettingsStore(Access access)
    : path_(QFile::encodeName(SettingsFilePath()).toStdString()), access_(access)
{
    // Looked at before anything opens it: a pipe would block the start and
    // a device would be overwritten at exit.
    Open(CheckFile(path_));
}

QtSettingsStore::~QtSettingsStore()
{
    Flush();
}

void QtSettingsStore::Open(const FileCheck& check)
{
    if (!check.Usable()) {
        const std::string kind = FileKindText(check.kind);
        Refuse("is " + kind, "is " + kind + ", not a file the editor can use");
        return;
    }
    if (check.kind == FileKind::Regular) {
        const std::string size = std::to_string(check.size);
        if (check.size > static_cast<std::uint64_t>(kMaxFileBytes)) {
            if (!SetAside(SetAsideCause::TooLarge, "is too large to be read (" + size + " bytes)"))
                return;
        } else {
            const Contents contents = ReadContents(check.target);
            if (contents.error != 0) {
                const std::string reason = std::strerror(contents.error);
                Refuse("cannot be read: " + reason, "cannot be read (" + reason + ")");
                return;
            }
            auto settings = std::make_unique<QSettings>(QFile::decodeName(check.target.c_str()), QSettings::IniFormat);
            const bool settingsText = !contents.bytes.contains('\0') && settings->status() != QSettings::FormatError;
            if (settingsText) {
                // A link within the folder is written through; its target is
                // replaced beside itself there. One elsewhere is written into.
                settings_ = std::move(settings);
                target_ = check.target;
                writes_ = access_ == Access::ReadOnly                        ? Writes::None
                          : !check.throughLink || InFolderOf(path_, target_) ? Writes::Replace
                                                                             : Writes::InPlace;
                return;
            }
            if (!SetAside(SetAsideCause::NotSettings, "does not read as settings"))
                return;
        }
    }
    // Nothing there, or nothing any more: a new file in the folder.
    settings_ = std::make_unique<QSettings>(QFile::decodeName(path_.c_str()), QSettings::IniFormat);
    target_ = path_;
    writes_ = access_ == Access::ReadOnly ? Writes::None : Writes::Replace;
}

bool QtSettingsStore::SetAside(SetAsideCause why, const std::string& what)
{
    problem_ = path_ + " " + what;
    if (access_ == Access::ReadOnly)
        return false;
    const std::string aside = RenameBeside(path_, why == SetAsideCause::TooLarge ? ".too-large" : ".bad");
    if (aside.empty()) {
        const std::string reason = std::strerror(errno);
        unusable_ = UnusableText(path_, what + " and could not be set aside (" + reason + ")");
        return false;
    }
    setAside_ = aside;
    setAsideWhy_ = why;
    return true;
}

void QtSettingsStore::Refuse(const std::string& what, const std::string& consequence)
{
    problem_ = path_ + " " + what;
    unusable_ = UnusableText(path_, consequence);
}

bool QtSettingsStore::MayWrite() const
{
    if (!settings_ || writes_ == Writes::None)
        return false;
    // What took the file's place since the start is not written over.
    const FileCheck now = CheckFile(path_);
    if (!now.Usable())
        return false;
    if (now.kind == FileKind::Missing)
        return writes_ == Writes::Replace;
    return now.target == target_;
}

bool QtSettingsStore::WriteInPlace() const
{
    // QSettings makes the text in a scratch file of the settings' own folder;
    // the link's target then takes it without being replaced.
    const QString scratch = QFile::decodeName(path_.c_str()) + QStringLiteral(".tmp%1").arg(::getpid());
    bool made = false;
    {
        QSettings text(scratch, QSettings::IniFormat);
        for (const QString& key : settings_->allKeys())
            text.setValue(key, settings_->value(key));
        for (const auto& [key, value] : memory_)
            text.setValue(QString::fromStdString(key), QString::fromStdString(value));
        text.sync();
        made = text.status() == QSettings::NoError;
    }
    QFile file(scratch);
    const QByteArray bytes = made && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    QFile::remove(scratch);
    if (!made)
        return false;
    // Through the link, never making a file where there is none.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0;
    for (qsizetype at = 0; written && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, static_cast<std::size_t>(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        at += n > 0 ? n : 0;
    }
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    return written;
}

std::optional<std::string> QtSettingsStore::Kept(const std::string& section, const std::string& key) const
{
    const auto kept = memory_.find(section + '/' + key);
    return kept == memory_.end() ? std::nullopt : std::optional<std::string>(kept->second);
}

int QtSettingsStore::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const std::optional<std::string> text = GetString(section, key);
    if (!text)
        return defaultValue;
    // A value that is not a number gives the default.
    bool ok = false;
    const int number = QString::fromStdString(*text).trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void QtSettingsStore::SetInt(const std::string& section, const std::string& key, int value)
{
    SetString(section, key, std::to_string(value));
}

std::optional<std::string> QtSettingsStore::GetString(const std::string& section, const std::string& key) const
{
    if (auto kept = Kept(section, key))
        return kept;
    if (!settings_ || settings_->status() == QSettings::FormatError)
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
    if (settings_ && writes_ == Writes::Replace) {
        settings_->setValue(KeyOf(section, key), QString::fromStdString(value));
        return;
    }
    memory_[section + '/' + key] = value;
}

void QtSettingsStore::Flush()
{
    if (!MayWrite())
        return;
    if (writes_ == Writes::Replace)
        settings_->sync();
    else
        WriteInPlace();
}

std::string QtSettingsStore::FilePath() const
{
    return path_;
}
