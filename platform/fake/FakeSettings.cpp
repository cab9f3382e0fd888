/*
 * Keeps every value as text under its section and key, so a number written with SetInt can be read
 * with GetString, and GetInt parses whatever text is there.
 */
#include "platform/fake/FakeSettings.h"

#include <charconv>

int FakeSettingsStore::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const auto it = values_.find({section, key});
    if (it == values_.end())
        return defaultValue;
    int value = 0;
    const std::string& text = it->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number that fits an int: "12" gives 12, while "12x", empty text
    // or an overflowing value gives the default.
    if (error != std::errc() || end != text.data() + text.size())
        return defaultValue;
    return value;
}

void FakeSettingsStore::SetInt(const std::string& section, const std::string& key, int value)
{
    values_[{section, key}] = std::to_string(value);
}

std::optional<std::string> FakeSettingsStore::GetString(const std::string& section, const std::string& key) const
{
    const auto it = values_.find({section, key});
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void FakeSettingsStore::SetString(const std::string& section, const std::string& key, const std::string& value)
{
    values_[{section, key}] = value;
}

bool FakeSettingsStore::Has(const std::string& section, const std::string& key) const
{
    return values_.count({section, key}) != 0;
}
