// kivfont's command line, read as other programs read theirs (getopt_long): -h/--help,
// -V/--version, -b (or -B), --drive X:=PATH, --dosbox-conf FILE, "--" before operands that begin
// with "-". The operands are archive names, left to the installer with "-b" in their order.
#pragma once
#include <functional>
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
    // Word 0, "-b" when given, and the archive names, as the installer's entry receives them.
    std::vector<char*> installer_words;
    // Why the command line cannot be used; empty when it can.
    std::string error;
};

// Why a --drive PATH cannot be the drive, "" when it can. It is called while the options are
// read, before anything else happens, and may rewrite the path (a leading ~ expanded).
using DrivePathCheck = std::function<std::string(std::string& path)>;

// Without a check every path is taken as it is.
ProgramOptions read_program_options(int argc, char** argv, const DrivePathCheck& check = {});

// The one-line synopsis, which a usage error repeats.
extern const char UsageLine[];
// What --help prints.
extern const char UsageText[];
