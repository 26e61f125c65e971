// How the emulated PC names its directories to the user: a DOS name's directory in DOS form
// and as the host has it, for hints on the console.
#pragma once
#include <cstddef>

// "C:\HOME\ANN\ (host directory /home/ann)", "A:\FONTS\ (\FONTS in the disk image
// /tmp/fonts.img)", or the directory as written with why it cannot be reached. Cut to fit
// the buffer; returns it.
const char* describe_directory_of(const char* dos_name, char* buffer, size_t size);

// A --drive argument as both programs take it, "X:=VALUE" or "X=VALUE" with the letter in
// either case: the letter in upper case and the value (what follows "="). False when the
// text is neither or the value is empty.
bool split_drive_argument(const char* text, char& letter, const char*& value);
