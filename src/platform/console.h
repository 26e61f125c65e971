// Console lines on standard output, written before the screen is taken over.
#pragma once

// Writes the text followed by a line end.
void console_line(const char* text);
// The same on standard error, for a hint that follows a console line.
void console_error_line(const char* text);
