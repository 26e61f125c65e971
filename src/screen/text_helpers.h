// Line makers over one shared scratch line, two in-place text edits, and formatted output.
//
// fill_text, centre_text, copy_text and print_at write ScratchLine and return it; its text is
// valid only until the next of them runs (clear_region, the list bar and the line input field
// use them too), so use it at once.
//
// Nothing here writes past ScratchLine, whatever it is asked: counts and widths are clamped to
// 0..251 (a negative count gives the empty text), centre_text cuts a text longer than the
// width to the width, and formatted output stops at 251 characters.
#pragma once
#include <cstdarg>
#include <cstdint>

constexpr int16_t ScratchLineSize = 252;
constexpr int16_t ScratchLineMax = ScratchLineSize - 1; // longest text it holds
extern char ScratchLine[ScratchLineSize];
// Letters a to z upper-cased in place, every other byte kept: how DOS spells the names and
// paths it is given.
void upper_case_in_place(char* text);

// Empties ScratchLine, as at the beginning of every run.
void reset_text_helpers();

// count copies of the character (low byte) followed by the NUL.
char* fill_text(int16_t character, int16_t count);
// width blanks with the text copied in from (width - length) / 2, rounded down, so an odd
// spare blank goes to the right.
char* centre_text(const char* text, int16_t width);
// The first count characters of the source, or all of it when it is shorter. Unlike a plain
// byte copy it stops at the source's NUL, so the source needs no count readable bytes.
char* copy_text(const char* source, int16_t count);
// Removes leading and trailing blanks (character 32 only) in place. Null is left alone.
void trim_text(char* text);
// Puts text in front of the destination's text, in place; the destination has room for both
// and the NUL. A null destination (or text) does nothing.
void insert_text(char* destination, const char* text);

// The system's formatter. Conversions: %d %i (int), %u %x %X (unsigned), %ld %lu %lx %lX
// (long), %c, %s (null shows "(null)") and %%; flags '-' (left-justify), '0' (zero pad), '+'
// and ' '; a width and a precision (for numbers the least number of digits, for %s the most
// characters shown), each as digits or '*'. An unknown conversion is written as it stands.
// Writes at most capacity - 1 characters and the NUL (nothing at all for capacity <= 0) and
// returns the number written.
int16_t vformat_text(char* destination, int16_t capacity, const char* format, va_list arguments);
int16_t format_text(char* destination, int16_t capacity, const char* format, ...);

// Formats into ScratchLine (at most 251 characters) and writes it with put_text.
void print_at(int16_t row, int16_t column, int16_t attribute, const char* format, ...);
