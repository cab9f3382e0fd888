#pragma once

#include "platform/SettingsStore.h"

#include <map>
#include <string>
#include <utility>

// In-memory settings store. `Reopen` forgets nothing: the values are the
// "file" a later start would read.
class FakeSettingsStore final : public ISettingsStore {
public:
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const override;
    void SetInt(const std::string& section, const std::string& key, int value) override;
    std::optional<std::string> GetString(const std::string& section, const std::string& key) const override;
    void SetString(const std::string& section, const std::string& key, const std::string& value) override;
    void Flush() override { ++flushes_; }

    bool Has(const std::string& section, const std::string& key) const;
    void Clear() { values_.clear(); }
    int FlushCount() const { return flushes_; }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
    int flushes_ = 0;
};
