#pragma once

#include "platform/SettingsStore.h"

#include <memory>

class QSettings;

// The per-user store as an INI file: ~/.config/Ostra Audio/T-RX Editor.ini
// (under $XDG_CONFIG_HOME when set). Values are "Section/Key".
class QtSettingsStore final : public ISettingsStore {
public:
    QtSettingsStore();
    ~QtSettingsStore() override;
    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    int GetInt(const std::string& section, const std::string& key, int defaultValue) const override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Flush() override;

    // The file the values live in.
    std::string FilePath() const;

private:
    std::unique_ptr<QSettings> settings_;
};
