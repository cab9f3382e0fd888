#pragma once

#include <string>

// Whether the project the editor holds has changed since it was last saved
// or loaded, and the file it came from: what the window's title shows and
// what closing the window asks about.
class CProjectState {
public:
    // An edit, a scan's new records, IMPORT, PASTE, RESET, an undo.
    void MarkChanged() { changed_ = true; }
    // SAVE wrote `path`, or LOAD read it.
    void Saved(const std::string& path);
    void Loaded(const std::string& path) { Saved(path); }
    bool IsChanged() const { return changed_; }
    const std::string& Path() const { return path_; }

    // "NAME.ksy* - APP" while changed, "NAME.ksy - APP" after a save or a
    // load, "Untitled - APP" before the first.
    std::string Title(const std::string& application) const;

private:
    std::string path_;
    bool changed_ = false;
};
