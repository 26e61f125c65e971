/*
 * Locates the fixtures folder from the environment or a built-in default, and words the reason
 * when it is absent.
 */
#include "support/fixtures.h"

#include <cstdlib>

std::filesystem::path fixtures_dir() {
    const char* named = std::getenv("KIV_FIXTURES_DIR");
    std::filesystem::path dir = named && *named ? named : KIV_DEFAULT_FIXTURES_DIR;
    // With an error_code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? dir : std::filesystem::path();
}

std::string fixtures_missing() {
    if (!fixtures_dir().empty()) return "";
    const char* named = std::getenv("KIV_FIXTURES_DIR");
    return std::string("needs the real archives, not found in ") +
           (named && *named ? named : KIV_DEFAULT_FIXTURES_DIR) +
           " (set KIV_FIXTURES_DIR to their folder)";
}
