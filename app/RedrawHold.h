#pragma once

// Holds the main window's repaints back for as long as it lives. Holds nest:
// painting resumes only when the last one ends, so a routine that holds
// repaints may call another that does too.
class CRedrawHold {
public:
    explicit CRedrawHold(int& holds) : holds_(holds) { ++holds_; }
    ~CRedrawHold() { --holds_; }
    CRedrawHold(const CRedrawHold&) = delete;
    CRedrawHold& operator=(const CRedrawHold&) = delete;

private:
    int& holds_;
};
