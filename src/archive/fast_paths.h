#pragma once
// Which of the unpacking code's processor-specific paths run: the 16-age compare of the
// replacement search (SSE2), the decoder's fast loop built for the bit instructions of the
// processors of the last decade, and the folded CRC (carry-less multiplication). Each has a
// portable path that gives the same results; the processor decides once at start-up, and the
// tests run both. The tests also hold the fast loop's first walk at 4 or 5 steps, which the
// data chooses otherwise.

struct FastPaths {
    bool vector_search; // SSE2: present on every x86-64 processor
    bool folded_crc;    // PCLMULQDQ, asked of the processor
    bool vector_loop;   // SSE2 with BMI1, BMI2 and POPCNT, these asked of the processor
    // The steps of the fast loop's first walk once the dictionary is full: 0 as the data
    // chooses, 4 or 5 fixed (the tests run each).
    unsigned first_steps = 0;
};

// The paths in use; only the tests change them.
extern FastPaths ActivePaths;

// What this processor offers.
FastPaths available_paths();

// For the tests: the portable paths only (true), or back to what the processor offers.
void use_portable_paths(bool portable);
