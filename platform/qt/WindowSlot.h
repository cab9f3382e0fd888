#pragma once

#include <QString>

// This window's place among the user's open editor windows: the first of
// kSlots lock files in a private folder that no running copy holds (the
// lock goes with the process, however it ends). The first window takes
// slot 0; a second one, for another line, opens a step down and right of
// it, so the two do not lie exactly on each other.
class WindowSlot {
public:
    static constexpr int kSlots = 16;
    static constexpr int kStep = 32;

    // `folder` empty: no slot is taken and the index is 0.
    explicit WindowSlot(const QString& folder);
    ~WindowSlot();
    WindowSlot(const WindowSlot&) = delete;
    WindowSlot& operator=(const WindowSlot&) = delete;

    int Index() const { return index_; }
    // The offset of the window's place, each way, in pixels.
    int Offset() const { return index_ * kStep; }

private:
    int fd_ = -1;
    int index_ = 0;
};
