// Points where the tests' build can hold a program, so that an end-to-end test can act at an
// exact moment (send a signal between two steps of taking the terminal over, plant a file
// just before a rename) instead of hoping to hit it by chance.
#pragma once

namespace pc {

// With KIV_TEST_PAUSE=NAME:FILE in the environment, reaching the point NAME creates FILE and
// waits there until the test removes FILE (or a signal ends the process); only the first time
// the point is reached. Compiled in only for the tests' build (KIV_TEST_HOOKS); a program
// built for installing has no such points and ignores the variable.
void test_pause_point(const char* name);

} // namespace pc
