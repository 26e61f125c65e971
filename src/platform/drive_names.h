// How the emulated PC names its directories to the user: a DOS name's directory in DOS form
// and as the host has it, for hints on the console.
#pragma once
#include <cstddef>

// "C:\HOME\ANN\ (host directory /home/ann)", "A:\FONTS\ (\FONTS in the disk image
// /tmp/fonts.img)", or the directory as written with why it cannot be reached. Cut to fit
// the buffer; returns it.
const char* describe_directory_of(const char* dos_name, char* buffer, size_t size);
