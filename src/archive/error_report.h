// The error routine. Each program defines its own: the installer shows numbers 1 to 4 as
// console lines and ends the process, and 5 to 9 on the message line; kivpak writes them to
// standard error. The archive code calls it with 3 and 4 (a damaged catalogue, which does
// not return) and with 7, 8 and 9 (a member that could not be unpacked, which returns).
#pragma once
#include <cstdint>

// Error numbers raised by the archive code.
constexpr int16_t ErrorCorrupted = 3;         // "Packed font file is corrupted"
constexpr int16_t ErrorPackedIncorrectly = 4; // "Packed font file is packed incorrectly"
constexpr int16_t ErrorCreating = 7;          // "Error creating %s." with PathBuffer
constexpr int16_t ErrorDataCorrupted = 8;     // "Packed font file is corrupted."
constexpr int16_t ErrorWriting = 9;           // "Error writing to %s." with PathBuffer

void report_error(int16_t number);
