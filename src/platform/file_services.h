// Thin operations over DOS (INT 21h) for files and directories. Each fills a RegisterBlock,
// issues INT 21h through call_interrupt and answers the DOS result, or -1 when DOS sets the
// carry flag. Names, patterns and buffers may lie anywhere: what lies outside PC memory
// travels through the transfer buffer.
#pragma once
#include <cstdint>

// One directory entry as find_files delivers it (24 bytes).
#pragma pack(push, 1)
struct DirEntry {
    uint8_t attribute;
    uint8_t hours, minutes, seconds_halved;
    uint8_t month, day, year_since_1900;
    uint8_t size[4]; // unsigned 32-bit, little-endian
    char name[13];   // 8.3 form, NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(DirEntry) == 24, "a DirEntry is 24 bytes");

constexpr uint8_t OpenReadOnly = 0, OpenWriteOnly = 1, OpenReadWrite = 2;
// The standard handles every program starts with.
constexpr uint16_t StandardInput = 0, StandardOutput = 1;
constexpr uint8_t SeekFromStart = 0, SeekFromCurrent = 1, SeekFromEnd = 2;
constexpr uint16_t AttributeDirectory = 0x10;

int16_t dos_open(const char* name, uint8_t mode);        // 3Dh: the handle, or -1
int16_t dos_create(const char* name, uint8_t attribute); // 3Ch: cuts an existing file to 0
// 5Bh: creates a file that is not there yet, exclusively and never through a link; the
// handle, or -1 (error 80 when the name is taken). The file counts as half-written until it
// is renamed or deleted.
int16_t dos_create_new(const char* name, uint8_t attribute);
// 5Ah: creates a file under a new name in the directory `name` holds (ending in a separator,
// with room for the 13 bytes DOS adds); with `name` empty, this DOS's own, in the host's
// temporary directory, and `name` (TemporaryPathBytes) receives its whole DOS name. The
// handle, or -1. The file counts as half-written until it is renamed or deleted.
constexpr uint16_t TemporaryPathBytes = 128;
int16_t dos_create_temporary(char* name, uint8_t attribute);
// 60h: the path's whole DOS name ("C:\KIV\FONTS"), upper case, in `out`
// (TemporaryPathBytes); a leading ~ is, in this DOS, the user's home directory on the drive
// that holds it. `out`, or null when DOS cannot name the path.
const char* dos_true_name(const char* name, char* out);
int16_t dos_close(uint16_t handle);                                     // 3Eh: 0, or -1
int32_t dos_read(uint16_t handle, void* buffer, uint16_t count);        // 3Fh: bytes read, or -1
int32_t dos_write(uint16_t handle, const void* buffer, uint16_t count); // 40h: bytes written, or -1
// 42h: the new position (DX:AX), or -1. DOS takes the offset CX:DX as a signed 32-bit
// distance for methods 1 and 2.
int32_t dos_seek(uint16_t handle, uint32_t offset, uint8_t method);
int16_t dos_delete(const char* name);                           // 41h: 0, or -1
int16_t dos_rename(const char* old_name, const char* new_name); // 56h: 0, or -1
int16_t dos_make_directory(const char* name);                   // 39h: 0, or -1
// 56h with AL = 01h, this DOS's own: renames the file onto new_name in one step, replacing a
// file of that name (which keeps its host spelling and permission bits); 0, or -1.
int16_t dos_replace(const char* old_name, const char* new_name);

// 1 when the file can be opened for reading, 0 when DOS answers file not found (2), -1 for
// any other error.
int16_t file_exists(const char* name);
// Fills up to max entries (always at least the first) that match the pattern with the
// attribute; answers their number, 0 for no match (errors 2 and 18), or -1.
int16_t find_files(uint16_t attribute, const char* pattern, DirEntry* entries, uint16_t max);
// Drive "-" is the current drive. Writes "d:\path" in lower case into the buffer (at least
// 67 bytes) and returns it, or returns an empty text for an invalid drive.
const char* get_current_dir(char drive, char* buffer);

constexpr uint16_t DosErrorFileExists = 80;

// The DOS error code of the last failing file operation (AX after the carry), for callers
// and tests that need to tell failures apart.
uint16_t last_dos_error();
