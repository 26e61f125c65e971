// The two status lines at the foot of the screen (the message line, row 23, and the key-help
// line, row 24), the banner, and the installer's error routine (report_error, declared with
// the archive code that also raises errors).
#pragma once
#include <cstdint>

#include "archive/error_report.h"
#include "platform/keyboard_services.h"

constexpr int16_t MessageRow = 23;
constexpr int16_t KeyHelpRow = 24;
constexpr int16_t StatusLineWidth = 80;

// Attributes of the installer's screens.
constexpr int16_t AttrNormal = 0x07;
constexpr int16_t AttrBright = 0x0F;
constexpr int16_t AttrInverse = 0x70;
constexpr int16_t AttrBlinking = 0x8F;

// The program's title line, 78 characters: the title and the project's notice. Written to the
// console at start and shown on the message line by the selection screen and by F1.
extern const char BannerLine[];
// The key-help texts of the introduction, the selection screen and the copy run.
extern const char KeyHelpIntro[];
extern const char KeyHelpSelect[];
extern const char KeyHelpCopy[];

// Error numbers of the installer itself (the archive code's are in error_report.h).
constexpr int16_t ErrorNoMemory = 1;       // start-up allocation failed (fatal)
constexpr int16_t ErrorNoArchive = 2;      // no archive can be opened (fatal)
constexpr int16_t ErrorNoWindowMemory = 5; // a window cannot be opened
constexpr int16_t ErrorInvalidPath = 6;    // the destination path is not valid

// A fatal error (1 to 4) with a hint on standard error after its console line: what was
// looked for, and where.
[[noreturn]] void report_fatal_error_with_hint(int16_t number, const char* hint);

// Blanks the message line, then shows at most its first 80 characters in the attribute.
void show_message(const char* text, int16_t attribute);
// The same on the key-help line, always in the normal attribute.
void show_key_help(const char* text);
// Waits for a key, blanks the message line and returns the key: a message stays until the
// next key press of the screen that reads keys this way.
KeyCode wait_key_clear_message();
