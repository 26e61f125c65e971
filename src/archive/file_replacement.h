// Replacing a file without ever losing the old one: the new contents go to a temporary file
// beside it, created exclusively under a fresh name, which takes the final name in one step
// only once it is complete and sound.
#pragma once
#include <cstdint>

// Room for a temporary name built beside a path of up to 250 characters.
constexpr uint16_t TemporaryNameBytes = 251 + 16;

// Creates an ordinary file "$ppppppp.rrr" in the directory of `path` (ppppppp the process id,
// rrr a random part drawn for each try, both in decimal digits) under a name that nothing in that
// directory has: DOS creates it new, never over an existing file, never through a link. Leaves the
// name in `name` (TemporaryNameBytes) and returns the handle, or -1 when none can be created.
int16_t create_temporary_beside(const char* path, char* name);

// Whether a file of the name `path` is there and cannot be replaced: a read-only file, a
// directory, or a path that cannot be reached.
bool blocks_replacement(const char* path);

// Gives the closed temporary file the name `path` only while no file has that name (in any
// case): a file that appeared since the caller looked is never replaced. False when the name
// is taken or the rename fails; the temporary file is then as it was.
bool move_to_free_name(const char* temporary, const char* path);

// Gives the closed temporary file the name `path` in one step, replacing a file of that name:
// at every moment the name holds the old file or the new one. A replaced file keeps its
// name's spelling and its permission bits; like any safe save, the replacement is a new file,
// so a hard link to the old one goes on holding the old contents. False when the rename
// fails; the old file and the temporary file are then both as they were.
bool move_into_place(const char* temporary, const char* path);

// Where no temporary file can be made beside the file (a directory the user cannot write)
// but the file itself can be written, the member is unpacked and checked in a temporary file
// of the host's temporary directory instead, and only then copied over the file in place.
// That file is made here; its name is left in `name` (TemporaryNameBytes). The handle, or -1.
int16_t create_temporary_elsewhere(char* name);

// Copies the closed temporary file over the file `path`, in place, and gives the file the
// date and time. 0, or the error to report: ErrorCreating when the file cannot be opened,
// ErrorWriting when the copy falls short, which leaves the file cut short: unlike
// move_into_place, the old contents are gone once the copy has begun.
int16_t copy_over(const char* temporary, const char* path, uint16_t time, uint16_t date);
