#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <memory>
#include <string>

class QSettings;

// The per-user store as an INI file: ~/.config/Ostra Audio/T-RX Editor.ini
// (under $XDG_CONFIG_HOME when set). Values are "Section/Key". A file above
// kMaxFileBytes is renamed beside itself, unread, and the store starts empty.
// Only a regular file, or a link to one, is read and written (through the
// link, which stays); anything else in its place is left untouched and the
// values live in memory for this run.
class QtSettingsStore final : public ISettingsStore {
public:
    // What the editor writes is a few hundred bytes; reading a file far
    // larger takes seconds and hundreds of megabytes, at start and at exit.
    static constexpr long long kMaxFileBytes = 1 << 20;

    QtSettingsStore();
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    int GetInt(const std::string& section, const std::string& key, int defaultValue) const override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Flush() override;
    std::string SetAsideFile() const override { return setAside_; }
    std::string UnusableReason() const override { return unusable_; }

    // The file the values live in.
    std::string FilePath() const;

private:
    // Written at Flush only when the file is still one the store may write.
    bool MayWrite() const;

    std::string path_;
    std::string unusable_;
    // Before the settings: the file is set aside before QSettings reads it.
    std::string setAside_;
    // None while the file cannot be used: the values are then kept here.
    std::unique_ptr<QSettings> settings_;
    std::map<std::string, std::string> memory_;
};
