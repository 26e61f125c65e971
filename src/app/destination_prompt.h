// The destination path prompt: asks in a window for the directory that receives the font
// files, completes the typed text to a full path from CurrentDir, and tests it.
#pragma once
#include <cstdint>

// 0 when a valid path was accepted and stored in DestinationDir; -1 when the user pressed Esc
// or the window cannot be opened (DestinationDir is then unchanged).
int16_t prompt_destination();
