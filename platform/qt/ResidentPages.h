#pragma once

#include <span>

// Lets the pages of embedded bytes that are read once (a skin picture's
// coded form once decoded, a font file once registered) go from the
// process's memory: they are clean pages of the program file, read again
// from the file's cache when touched. Only whole pages inside a read-only
// mapping of a file are let go; anything else is left as it is. True when
// pages were let go.
bool ReleaseResidentPages(std::span<const unsigned char> bytes);
