// The installer's entry: the program-wide buffers, the command line, the archive, and the
// order of the whole run.
#pragma once
#include <cstdint>

constexpr int16_t DirTextBytes = 81;

// 1 when "-b" was on the command line: every screen write goes through the BIOS.
extern uint8_t BiosOutput;
// The current drive and directory, upper case, always ending in a backslash (D:\ or D:\WORK\).
extern char CurrentDir[DirTextBytes];
// The destination accepted at the path prompt, upper case, ending in a backslash.
extern char DestinationDir[DirTextBytes];

// Takes the five heap blocks that live for the whole run; ends the run with error 1 when one
// cannot be had.
void allocate_buffers();
// Reads the command-line words (word 0 is the program's name): "-b" in any case sets
// BiosOutput, any other word names the archive in PathBuffer, the last one winning.
void parse_command_line(int argc, char** argv);
// Opens the archive named in PathBuffer, or FONTS.PAK, else LFONTS.PAK; ends the run with
// error 2 when none can be opened.
void open_archive();

// The whole run: banner, buffers, command line, archive, catalogue, introduction, selection
// screen, and the blank screen at the end. Returns the exit status: 0 after the user left
// with Esc, 1 after a fatal error.
int kivfont_main(int argc, char** argv);
