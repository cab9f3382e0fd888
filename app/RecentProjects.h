#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ISettingsStore;

// File > Open Recent: the last eight projects loaded or saved, newest
// first, kept in the settings file (section "RecentProjects", "File1" ...).
// A file that has gone is kept, shown greyed, until the user removes it.
class CRecentProjects {
public:
    static constexpr std::size_t kMax = 8;
    static constexpr const char* kSection = "RecentProjects";

    explicit CRecentProjects(ISettingsStore*& settings) : settings_(settings) {}

    // The list as the settings hold it now.
    std::vector<std::string> Files() const;
    // `path` (made absolute) goes to the top; the ninth falls off.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    // Takes out every file that is no longer there.
    void RemoveMissing();
    void Clear();

    // Whether the file at `path` can still be opened as a project.
    static bool Exists(const std::string& path);
    // The item's text: "&1 show.ksy  (/home/user/shows)".
    static std::string MenuText(std::size_t index, const std::string& path);

private:
    void Store(const std::vector<std::string>& files);

    ISettingsStore*& settings_;
};
