// A test that runs once on the fast paths and once on the portable ones (its parameter:
// true for portable), with the paths put back as they were afterwards.
#pragma once
#include <gtest/gtest.h>

#include "archive/fast_paths.h"

class OnChosenPaths : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        saved = ActivePaths;
        use_portable_paths(GetParam());
    }
    void TearDown() override { ActivePaths = saved; }
    FastPaths saved{};
};
