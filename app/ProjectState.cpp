/*
 * Composes the window title from the path's last component, the change mark and the optional line.
 */
#include "app/ProjectState.h"

std::string CProjectState::Title(const std::string& path, const std::string& application, const std::string& line) const
{
    std::string name = "Untitled";
    if (!path.empty()) {
        const std::size_t slash = path.find_last_of('/');
        // A path without a slash is taken whole.
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    if (changed_)
        name += "*";
    if (!line.empty())
        name += " - " + line;
    return name + " - " + application;
}
