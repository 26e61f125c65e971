// The introduction screen: the first thing drawn. It chooses once for the run how the screen
// is written, explains what the program does, and waits for one key.
#pragma once
#include <cstdint>

// -1 when the user pressed Esc (the run ends), 0 for any other key.
int16_t show_introduction();
