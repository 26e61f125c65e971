// Runs a test in a locale's character type and puts the one before back afterwards.
#pragma once
#include <clocale>
#include <string>

struct LocaleSwitch {
    std::string before;
    bool taken;
    explicit LocaleSwitch(const char* name) : before(std::setlocale(LC_CTYPE, nullptr)) {
        taken = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleSwitch() { std::setlocale(LC_CTYPE, before.c_str()); }
};
