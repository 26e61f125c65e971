// The process's standard descriptors at start-up.
#pragma once

namespace pc {

// A standard descriptor (0, 1 or 2) that the process was started without is opened on
// /dev/null, so that no file the program opens later takes its number: an archive spooled or
// a member written would otherwise land on "standard output". It is opened read-only, so a
// write to a closed standard output or error still fails as the user would expect (kivpak's
// -p says "Error writing to standard output."), and standard input reads as empty. Called
// first thing by each program.
void open_missing_standard_streams();

} // namespace pc
