/*
 * Keeps the recent list in numbered settings entries and builds the menu texts for it. No copy is
 * held in memory: Add, Remove and RemoveMissing read the list with Files, edit it and write it
 * back with Store. Without a store the list is empty and changes are dropped.
 */
#include "app/RecentProjects.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

std::string Key(std::size_t index)
{
    return "File" + std::to_string(index + 1);
}

std::string Absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

} // namespace

std::vector<std::string> CRecentProjects::Files() const
{
    std::vector<std::string> files;
    if (settings_ == nullptr)
        return files;
    for (std::size_t i = 0; i < kMax; ++i) {
        const auto file = settings_->GetString(kSection, Key(i));
        // Empty slots and repeats are skipped, so "", "a", "a" reads as one file; the next Store
        // closes the gaps.
        if (file && !file->empty() && std::find(files.begin(), files.end(), *file) == files.end())
            files.push_back(*file);
    }
    return files;
}

void CRecentProjects::Store(const std::vector<std::string>& files)
{
    if (settings_ == nullptr)
        return;
    for (std::size_t i = 0; i < kMax; ++i) {
        // Slots past the end of the list are blanked; otherwise removed files would come back on
        // the next read.
        const std::string value = i < files.size() ? files[i] : std::string();
        if (settings_->GetString(kSection, Key(i)).value_or(std::string()) != value)
            settings_->SetString(kSection, Key(i), value);
    }
    settings_->Flush();
}

void CRecentProjects::Add(const std::string& path)
{
    if (path.empty())
        return;
    const std::string file = Absolute(path);
    std::vector<std::string> files = Files();
    // Erasing first makes a known file move to the top instead of appearing twice. A new one can
    // make the list nine long, hence the trim below.
    files.erase(std::remove(files.begin(), files.end(), file), files.end());
    files.insert(files.begin(), file);
    if (files.size() > kMax)
        files.resize(kMax);
    Store(files);
}

void CRecentProjects::Remove(const std::string& path)
{
    std::vector<std::string> files = Files();
    // The path is compared as it stands, without being made absolute, so pass it as Files returned
    // it.
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    Store(files);
}

void CRecentProjects::RemoveMissing()
{
    std::vector<std::string> files = Files();
    files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return !Exists(f); }),
                files.end());
    Store(files);
}

void CRecentProjects::Clear()
{
    Store({});
}

bool CRecentProjects::Exists(const std::string& path)
{
    std::error_code ec;
    // With the error code a path that cannot be examined counts as missing instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

std::string CRecentProjects::MenuText(std::size_t index, const std::string& path)
{
    const std::filesystem::path p(path);
    std::string text = "&" + std::to_string(index + 1) + " " + p.filename().string();
    const std::string folder = p.parent_path().string();
    if (!folder.empty())
        text += "  (" + folder + ")";
    return text;
}
