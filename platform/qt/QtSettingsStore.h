#pragma once

#include "platform/SettingsStore.h"

#include <memory>

class QSettings;

// The per-user store as an INI file: ~/.config/Ostra Audio/T-RX Editor.ini
// (under $XDG_CONFIG_HOME when set). Values are "Section/Key". A file above
// kMaxFileBytes is renamed beside itself, unread, and the store starts empty.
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

    // The file the values live in.
    std::string FilePath() const;

private:
    // Before the settings: the file is set aside before QSettings reads it.
    std::string setAside_;
    std::unique_ptr<QSettings> settings_;
};
