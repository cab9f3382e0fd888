#pragma once

#include "tools/ctl/CtlCommandLine.h"

#include <cstdio>
#include <optional>
#include <string>

namespace ctl {

// The device or network address trx-ctl would open for the request: its
// --port, or the editor's configured port.
std::string RequestedLine(const Request& request);

// Runs the request through the editor that holds the line it names: the
// editor's session acts and answers, so nothing is scanned and the port
// stays the editor's. None when no editor holds the line: the caller then
// uses the port itself. Otherwise the exit code, with everything printed
// as trx-ctl prints it.
std::optional<int> RunThroughEditor(const Request& request, std::FILE* out, std::FILE* err);

} // namespace ctl
