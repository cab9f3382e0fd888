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

} // namespace fonts
