#include "app/program_options.h"

#include <cstring>

const char UsageText[] =
    "Usage: kivfont [--drive X:=PATH]... [--dosbox-conf FILE] [-b] [ARCHIVE]\n"
    "Installs Kiv font description files from a packed font archive.\n"
    "\n"
    "  ARCHIVE          the archive to read; .PAK is added when the name lacks it.\n"
    "                   Without one: FONTS.PAK, else LFONTS.PAK, where it starts.\n"
    "  -b               send all screen output through the BIOS\n"
    "  --drive X:=PATH  drive X: is the host directory PATH or the disk image in the\n"
    "                   file PATH; PATH,pN takes partition N, PATH,ro reads only\n"
    "  --dosbox-conf FILE\n"
    "                   the drives that the mount and imgmount lines of the DOSBox\n"
    "                   configuration FILE's [autoexec] mount; --drive wins\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "C: is the host's root directory unless --drive maps C:; the host root is then\n"
    "the first free letter after C:. The run starts at the root of the first\n"
    "diskette image, else in the current directory, on the drive that holds it.\n"
    "\n"
    "Exit status: 0 after Esc, --help or --version; 1 when no archive can be opened,\n"
    "it is damaged, memory runs out or there is no terminal; 2 for a command line\n"
    "that cannot be used; 128 + the signal's number after a signal (130: Ctrl-C).\n";

namespace {

const char DriveOption[] = "--drive";
const char ConfOption[] = "--dosbox-conf";

// "X:=PATH" or "X=PATH" into the mapping; false when the text is neither.
bool take_mapping(const char* text, DriveMapping& mapping) {
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return false;
    const char* rest = text + 1;
    if (*rest == ':') ++rest;
    if (*rest != '=' || rest[1] == '\0') return false;
    mapping = {letter, rest + 1};
    return true;
}

} // namespace

ProgramOptions read_program_options(int argc, char** argv) {
    ProgramOptions options;
    if (argc > 0) options.installer_words.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(word, "--version") == 0) {
            options.version = true;
        } else if (std::strncmp(word, ConfOption, sizeof ConfOption - 1) == 0 &&
                   (word[sizeof ConfOption - 1] == '\0' || word[sizeof ConfOption - 1] == '=')) {
            const char* value = word[sizeof ConfOption - 1] == '=' ? word + sizeof ConfOption
                                : i + 1 < argc                     ? argv[++i]
                                                                   : nullptr;
            if ((!value || !*value) && options.error.empty())
                options.error = "--dosbox-conf wants the DOSBox configuration file";
            if (value) options.dosbox_conf = value;
        } else if (std::strncmp(word, DriveOption, sizeof DriveOption - 1) == 0 &&
                   (word[sizeof DriveOption - 1] == '\0' || word[sizeof DriveOption - 1] == '=')) {
            const char* value = word[sizeof DriveOption - 1] == '=' ? word + sizeof DriveOption
                                : i + 1 < argc                      ? argv[++i]
                                                                    : nullptr;
            DriveMapping mapping;
            if (!value || !take_mapping(value, mapping)) {
                if (options.error.empty())
                    options.error = "--drive wants X:=PATH, a drive letter and a directory or "
                                    "diskette image";
                continue;
            }
            for (const DriveMapping& earlier : options.drives)
                if (earlier.letter == mapping.letter && options.error.empty())
                    options.error = std::string("drive ") + mapping.letter + ": is given twice";
            options.drives.push_back(mapping);
        } else {
            options.installer_words.push_back(argv[i]);
        }
    }
    return options;
}
