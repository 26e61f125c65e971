#include "archive/fast_paths.h"

FastPaths available_paths() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    return {true, __builtin_cpu_supports("pclmul") != 0};
#else
    return {false, false};
#endif
}

FastPaths ActivePaths = available_paths();

void use_portable_paths(bool portable) {
    ActivePaths = portable ? FastPaths{false, false} : available_paths();
}
