#pragma once

#include <optional>
#include <string>

// The per-user settings store: sections of named values.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;

    virtual int GetInt(const std::string& section, const std::string& key, int defaultValue) const = 0;
    virtual void SetInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::optional<std::string> GetString(const std::string& section, const std::string& key) const = 0;
    virtual void SetString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Writes pending changes to permanent storage.
    virtual void Flush() = 0;
    // Why a file was set aside at start.
    enum class SetAsideCause {
        TooLarge,    // too large to be this program's settings
        NotSettings, // did not read as settings
    };
    // Where the values were kept when, at start, they could not be this
    // program's settings and were set aside unread; empty when not.
    virtual std::string SetAsideFile() const = 0;
    virtual SetAsideCause SetAsideWhy() const { return SetAsideCause::TooLarge; }
    // Why the settings file could not be used at all (it is a device, a
    // pipe, a folder, a broken link, it cannot be read ...), naming it; empty
    // when it can. The store then holds its values in memory only and writes
    // nothing.
    virtual std::string UnusableReason() const { return {}; }
};
