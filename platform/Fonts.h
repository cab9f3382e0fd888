#pragma once

#include <string>

namespace fonts {

// Registers the six faces embedded in the program; returns how many were
// added (0 means none: the caller shows its "Font non presente!!" box).
int AddProgramFonts();
// Removes the registrations made by AddProgramFonts; false when there was
// nothing to remove or removing failed.
bool RemoveProgramFonts();
// True while the program's faces are registered.
bool ProgramFontsLoaded();
// While held, RemoveProgramFonts leaves the faces registered (and answers as
// if it had removed them) and AddProgramFonts finds them there: main windows
// made one after another in one process (a fuzz target makes one per input)
// then see the same faces without Qt rebuilding its font and glyph caches
// for each of them.
void HoldProgramFonts(bool held);

} // namespace fonts
