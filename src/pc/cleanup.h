// Files the program is half-way through writing, so that a run that ends abnormally (a
// fatal signal such as Ctrl-C, or an end with such a file still open) leaves none behind.
//
// The table is fixed-size and lock-free so that a signal handler can walk it: register a
// file as soon as it is created, forget it once it is complete (kept under its final name)
// or gone. Whatever is still registered when the terminal machine ends is removed.
#pragma once
#include <cstddef>

namespace pc {

// How many files can be half-written at the same time, and the longest host path kept.
constexpr size_t ScratchFileSlots = 16;
constexpr size_t ScratchPathMax = 4096;

// Notes a host path (made absolute from the working directory when it is relative).
// Returns false when the table is full or the path is too long; the file is then not
// protected, and the caller goes on.
bool register_scratch_file(const char* host_path);
// Drops a path from the table (the same text as registered, or its absolute form); a path
// that is not registered is ignored.
void forget_scratch_file(const char* host_path);
// Removes every registered file from the host and empties the table. Async-signal-safe.
void remove_scratch_files();
// How many files are registered now (for tests).
size_t scratch_file_count();

} // namespace pc
