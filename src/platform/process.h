// Ending the process.
#pragma once
#include <cstdint>

// What exit_process throws: the program's entry catches it and returns the status, so the
// screen is given back on every way out and tests can run a fatal path without ending.
struct ProcessExit {
    int status;
};

// Ends the run with the status (pending console output is flushed on the way out).
[[noreturn]] void exit_process(int status);

// The host process's id, and 32 unpredictable bits: what a temporary name is made of.
uint32_t process_id();
uint32_t random_bits();
