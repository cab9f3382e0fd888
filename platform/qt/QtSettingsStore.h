#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <memory>
#include <string>

class QSettings;
struct FileCheck;

// The per-user store as an INI file: ~/.config/Ostra Audio/T-RX Editor.ini
// (under $XDG_CONFIG_HOME when set). Values are "Section/Key".
//
// Nothing outside the file's own folder is ever renamed, replaced or made. A
// file above kMaxFileBytes, or one that does not read as settings, is
// renamed beside itself unread (a link: the link itself, its target stays)
// and the store starts empty. A file that cannot be read, or anything but a
// regular file (or a link to one) in its place, is left untouched: the
// values live in memory for this run. A link to a file in the same folder is
// written through, its target replaced beside itself; a link to a file
// elsewhere is written into in place.
class QtSettingsStore final : public ISettingsStore {
public:
    // What the editor writes is a few hundred bytes; reading a file far
    // larger takes seconds and hundreds of megabytes, at start and at exit.
    static constexpr long long kMaxFileBytes = 1 << 20;

    // ReadOnly: for programs that only use the editor's settings. Nothing is
    // ever written, renamed or removed; values set are kept for the run.
    enum class Access { ReadWrite, ReadOnly };

    explicit QtSettingsStore(Access access = Access::ReadWrite);
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    int GetInt(const std::string& section, const std::string& key, int defaultValue) const override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Flush() override;
    std::string SetAsideFile() const override { return setAside_; }
    SetAsideCause SetAsideWhy() const override { return setAsideWhy_; }
    std::string UnusableReason() const override { return unusable_; }

    // What was wrong with the file at the start, on one line naming it
    // ("... cannot be read: Permission denied"); empty when nothing was.
    const std::string& Problem() const { return problem_; }

    // The file the values live in.
    std::string FilePath() const;

private:
    // How Flush writes: QSettings replacing the file beside itself, the
    // bytes into a link's target elsewhere, or not at all.
    enum class Writes { Replace, InPlace, None };

    void Open(const FileCheck& check);
    // Sets an oversized or unreadable-as-settings file aside; false when it
    // stays where it is.
    bool SetAside(SetAsideCause why, const std::string& what);
    void Refuse(const std::string& what, const std::string& consequence);
    bool MayWrite() const;
    bool WriteInPlace() const;
    std::optional<std::string> Kept(const std::string& section, const std::string& key) const;

    std::string path_;
    Access access_;
    Writes writes_ = Writes::None;
    // The regular file the values were read from.
    std::string target_;
    std::string problem_;
    std::string unusable_;
    std::string setAside_;
    SetAsideCause setAsideWhy_ = SetAsideCause::TooLarge;
    // What the values were read from; none when nothing could be.
    std::unique_ptr<QSettings> settings_;
    // Values set while settings_ is not written directly, over its own.
    std::map<std::string, std::string> memory_;
};
