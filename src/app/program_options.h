// The words kivfont takes for itself before the installer reads its command line:
// --help, --version, --drive X:=PATH and --dosbox-conf FILE. Every other word is left to the
// installer ("-b" and the archive name), in its order.
#pragma once
#include <string>
#include <vector>

struct DriveMapping {
    char letter; // upper case, A to Z
    std::string path;
};

struct ProgramOptions {
    bool help = false;
    bool version = false;
    std::vector<DriveMapping> drives;
    std::string dosbox_conf; // --dosbox-conf FILE: the drives its [autoexec] mounts
    // Word 0 and every word not taken here, as the installer's entry receives them.
    std::vector<char*> installer_words;
    // Why the command line cannot be used; empty when it can.
    std::string error;
};

ProgramOptions read_program_options(int argc, char** argv);

// What --help prints.
extern const char UsageText[];
