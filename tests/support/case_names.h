// Parameterised cases are named by their `what` field: "first header marker wrong" runs as
// .../FirstHeaderMarkerWrong (a test name may hold only letters, digits and '_').
#pragma once
#include <gtest/gtest.h>

#include <string>

std::string case_name(const char* what);

struct NamedByWhat {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return case_name(info.param.what);
    }
};
