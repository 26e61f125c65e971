// The real archives kept outside the project (the folder named by KIV_FIXTURES_DIR, else
// ../shared/fixtures beside the source tree). A clone without them skips the tests that use
// them; with KIV_FIXTURES_REQUIRED=1 in the environment (CI) such a test fails instead.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The fixtures folder, or an empty path when there is none.
std::filesystem::path fixtures_dir();
// Why a test that needs the fixtures cannot run, or "" when it can.
std::string fixtures_missing();

// First statement of a test that reads fixtures.
#define REQUIRE_FIXTURES()                                                                         \
    do {                                                                                           \
        std::string why_ = fixtures_missing();                                                     \
        if (!why_.empty()) {                                                                       \
            if (std::getenv("KIV_FIXTURES_REQUIRED")) FAIL() << why_;                              \
            GTEST_SKIP() << why_;                                                                  \
        }                                                                                          \
    } while (0)

// The path of a fixture file, e.g. fixture("real/license_crushed.pak").
inline std::filesystem::path fixture(const std::string& relative) {
    return fixtures_dir() / relative;
}
