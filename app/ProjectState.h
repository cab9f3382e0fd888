#pragma once

#include <string>

// Whether the project the editor holds has changed since it was last saved
// or loaded: what the window's title marks and what closing the window asks
// about. The file it came from is the system files' to know.
class CProjectState {
public:
    // An edit, IMPORT, PASTE, RESET, an undo. A scan alone is none: the
    // records then hold what the loudspeakers already do.
    void MarkChanged() { changed_ = true; }
    // SAVE wrote the project, or LOAD read it.
    void Saved() { changed_ = false; }
    bool IsChanged() const { return changed_; }

    // "NAME.ksy* - APP" while changed, "NAME.ksy - APP" after a save or a
    // load of `path`, "Untitled - APP" before the first (`path` empty);
    // with a `line`, "NAME.ksy - LINE - APP".
    std::string Title(const std::string& path, const std::string& application, const std::string& line = {}) const;

private:
    bool changed_ = false;
};
