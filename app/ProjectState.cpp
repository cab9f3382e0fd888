#include "app/ProjectState.h"

void CProjectState::Saved(const std::string& path)
{
    path_ = path;
    changed_ = false;
}

std::string CProjectState::Title(const std::string& application) const
{
    std::string name = "Untitled";
    if (!path_.empty()) {
        const std::size_t slash = path_.find_last_of('/');
        name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    if (changed_)
        name += "*";
    return name + " - " + application;
}
