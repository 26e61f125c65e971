// kivpak's error routine (report_error) and its messages: everything goes to standard
// error, in the installer's words, naming the file concerned.
#include <cstdio>

#include "archive/error_report.h"
#include "kivpak/kivpak.h"
#include "platform/process.h"

std::string MessageArchive;
std::string MessageFile;

void complain(const std::string& text) {
    std::fflush(stdout);
    std::fprintf(stderr, "kivpak: %s\n", text.c_str());
}

void report_error(int16_t number) {
    static const char* const fatal[] = {
        "Not enough memory to continue",
        "Cannot find packed font file",
        "Packed font file is corrupted",
        "Packed font file is packed incorrectly",
    };
    switch (number) {
    case 1:
        complain(fatal[0]);
        exit_process(StatusFailure);
    case 2:
    case 3:
    case 4:
        complain(MessageArchive + ": " + fatal[number - 1]);
        exit_process(StatusFailure);
    case 7:
        complain("Error creating " + MessageFile + ".");
        return;
    case 8:
        complain(MessageFile + ": Packed font file is corrupted.");
        return;
    case 9:
        complain("Error writing to " + MessageFile + ".");
        return;
    default:
        exit_process(StatusFailure);
    }
}
