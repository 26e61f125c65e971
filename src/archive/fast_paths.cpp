/*
 * Asks the processor once which optional paths it can run.
 */
#include "archive/fast_paths.h"

FastPaths available_paths() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return {true, __builtin_cpu_supports("pclmul") != 0,
            __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                __builtin_cpu_supports("popcnt"),
            0};
#else
    return {false, false, false, 0};
#endif
}

// Filled during static initialization, so static initializers in other files may still see it all
// false.
FastPaths ActivePaths = available_paths();

void use_portable_paths(bool portable) {
    ActivePaths = portable ? FastPaths{false, false, false, 0} : available_paths();
}
