// The output funnel's three ways out: standard output, standard error, a JSON document.
#include <cstdio>

#include "kivpak/output_funnel.h"

void say(const Shown& line, FILE* to) {
    std::fprintf(to, "%s\n", line.bytes().c_str());
}

void complain(const Shown& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "kivpak: %s\n", text.bytes().c_str());
}

void say_json(std::string_view document) {
    std::fwrite(document.data(), 1, document.size(), stdout);
}
