// DOS error codes as INT 21h answers them in AX with the carry flag set, and how the host's
// errors turn into them.
#pragma once
#include <cstdint>

namespace pc {

namespace dos_error {
constexpr uint16_t InvalidFunction = 1;
constexpr uint16_t FileNotFound = 2;
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t TooManyOpenFiles = 4;
constexpr uint16_t AccessDenied = 5;
constexpr uint16_t InvalidHandle = 6;
constexpr uint16_t InvalidAccessCode = 12;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t RemoveCurrentDirectory = 16; // 3Ah on a drive's current directory
constexpr uint16_t NotSameDevice = 17;
constexpr uint16_t NoMoreFiles = 18;
// The disk errors, as DOS answers them once a program has failed a critical error.
constexpr uint16_t WriteProtected = 19; // every change to a read-only drive
constexpr uint16_t SeekError = 25;
constexpr uint16_t UnknownMedia = 26;   // an image with no FAT layout
constexpr uint16_t SectorNotFound = 27; // past the end of an image cut short, or of the disk
constexpr uint16_t WriteFault = 29;     // the host failed to write an image
constexpr uint16_t ReadFault = 30;      // a cluster chain that loops, breaks off or runs astray
constexpr uint16_t FileExists = 80;     // 5Bh: the name is taken
} // namespace dos_error

// The DOS code for a host errno. ENOENT is "file not found" when it concerns the last
// component of a name and "path not found" when a directory on the way is missing.
uint16_t dos_error_from_errno(int host_errno, bool in_last_component);

} // namespace pc
