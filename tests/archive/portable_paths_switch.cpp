// With KIV_PORTABLE_PATHS set, the archive tests run on the portable paths only (ctest runs
// them both ways), so every fast path is checked against its fallback.
#include <cstdlib>

#include "archive/fast_paths.h"

namespace {

const bool portable_only = [] {
    bool portable = std::getenv("KIV_PORTABLE_PATHS") != nullptr;
    if (portable) use_portable_paths(true);
    return portable;
}();

} // namespace
