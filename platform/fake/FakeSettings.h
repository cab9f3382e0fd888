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
    std::string SetAsideFile() const override { return setAside_; }
    SetAsideCause SetAsideWhy() const override { return setAsideWhy_; }
    std::string UnusableReason() const override { return unusable_; }

    // As if the store had found its file unfit and set it aside there.
    void SetAside(std::string path, SetAsideCause why = SetAsideCause::TooLarge)
    {
        setAside_ = std::move(path);
        setAsideWhy_ = why;
    }
    // As if the store had found something else than a file in its place.
    void SetUnusable(std::string reason) { unusable_ = std::move(reason); }

    bool Has(const std::string& section, const std::string& key) const;
    void Clear() { values_.clear(); }
    int FlushCount() const { return flushes_; }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
    int flushes_ = 0;
    std::string setAside_;
    SetAsideCause setAsideWhy_ = SetAsideCause::TooLarge;
    std::string unusable_;
};
