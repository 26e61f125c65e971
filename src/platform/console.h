// Console lines on standard output, written before the screen is taken over.
#pragma once

// Writes the text followed by a line end.
void console_line(const char* text);
