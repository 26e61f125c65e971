// The copy run: unpacks every tagged font file into DestinationDir, asking before a file that
// is already there is replaced, with a progress box and Esc between files to stop.
#pragma once
#include <cstdint>

// Files written by the current (or last) run.
extern uint16_t CopiedCount;
// Set by the answer D at the overwrite prompt: the current row's file is not copied.
extern uint8_t SkipFile;
// Sets the two back to their start, as at the beginning of every run.
void reset_copy_run();

// Runs over all rows once; afterwards the message line shows how many files were written.
// A run that went through every row also untags them all and puts the list back at its top.
void copy_tagged_fonts();
// Asks what to do with the existing file of the row: 0 for O (overwrite) or D (do not copy,
// SkipFile becomes 1), -1 for Esc (stop the run).
int16_t confirm_overwrite(uint16_t index);
