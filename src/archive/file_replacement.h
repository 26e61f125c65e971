// Replacing a file without ever losing the old one: the new contents go to a temporary file
// beside it, which takes the final name only once it is complete and sound.
#pragma once
#include <cstdint>

// Room for a temporary name built beside a path of up to 250 characters.
constexpr uint16_t TemporaryNameBytes = 251 + 16;

// Creates an ordinary file "KIV$nnnn.TMP" in the directory of `path` under a name that no
// entry of that directory has yet (the first free number from 0000). Leaves the name in
// `name` (TemporaryNameBytes) and returns the handle, or -1 when none can be created.
int16_t create_temporary_beside(const char* path, char* name);

// Whether a file of the name `path` is there and cannot be replaced: a read-only file, a
// directory, or a path that cannot be reached.
bool blocks_replacement(const char* path);

// Gives the closed temporary file the name `path`, replacing a file of that name. DOS does
// not rename over an existing file, so the old one is first renamed aside, then the
// temporary takes its name, and only then is the old one deleted: at no moment are the old
// contents gone while the new ones lack their name. False when the old file cannot be moved
// aside or the rename fails; the old file is then back under its name and the temporary file
// is still there.
bool move_into_place(const char* temporary, const char* path);
