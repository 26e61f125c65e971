#include "app/program_options.h"

#include "platform/drive_names.h"

#include <getopt.h>

#include <cstring>

const char UsageLine[] = "Usage: kivfont [--drive X:=PATH]... [--dosbox-conf FILE] [-b] [ARCHIVE]";

const char UsageText[] =
    "Usage: kivfont [--drive X:=PATH]... [--dosbox-conf FILE] [-b] [ARCHIVE]\n"
    "Installs Kiv font description files from a packed font archive.\n"
    "\n"
    "  ARCHIVE          the archive to read; .PAK is added when the name lacks it.\n"
    "                   Without one: FONTS.PAK, else LFONTS.PAK, where it starts.\n"
    "  -b, -B           send all screen output through the BIOS\n"
    "  --drive X:=PATH  drive X: is the host directory PATH (~ and ~USER as in the\n"
    "                   shell) or the disk image in the file PATH; PATH,pN takes\n"
    "                   partition N, PATH,ro reads only\n"
    "  --dosbox-conf FILE  the drives that FILE's DOSBox mount lines mount\n"
    "  -h, --help       show this help and end\n"
    "  -V, --version    show the version and end\n"
    "  --               the words after it are archive names, even with a -\n"
    "\n"
    "C: is the host's root directory unless --drive maps C:; the host root is then\n"
    "the first free letter after C:. The run starts at the root of the first\n"
    "diskette image, else in the current directory, on the drive that holds it.\n"
    "KIV_NO_MOUSE=1 leaves the mouse to the terminal.\n"
    "\n"
    "Exit status: 0 after Esc, --help or --version; 1 when no archive can be opened,\n"
    "it is damaged, memory runs out or there is no terminal; 2 for a command line\n"
    "that cannot be used; 128 + the signal's number after a signal (130: Ctrl-C).\n";

namespace {

constexpr int OptionDrive = 256;
constexpr int OptionDosboxConf = 257;
const char ShortOptions[] = ":hVbB";
const option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"drive", required_argument, nullptr, OptionDrive},
    {"dosbox-conf", required_argument, nullptr, OptionDosboxConf},
    {nullptr, 0, nullptr, 0},
};

const char DriveWants[] = "--drive wants X:=PATH, a drive letter and a directory or disk image";
const char ConfWants[] = "--dosbox-conf wants the DOSBox configuration file";

// "X:=PATH" or "X=PATH" into the mapping; false when the text is neither.
bool take_mapping(const char* text, DriveMapping& mapping) {
    char letter = 0;
    const char* path = nullptr;
    if (!split_drive_argument(text, letter, path)) return false;
    mapping = {letter, path};
    return true;
}

// A long option as the user wrote it, for a message: "--drvie" of "--drvie=x". getopt has
// just moved past it.
std::string written_long_option(char** argv, int index) {
    std::string word = index > 0 && argv[index - 1] ? argv[index - 1] : "";
    return word.substr(0, word.find('='));
}

bool reads_as_bios_word(const char* word) {
    return (word[0] == '-' && (word[1] == 'b' || word[1] == 'B') && word[2] == '\0');
}

} // namespace

ProgramOptions read_program_options(int argc, char** argv, const DrivePathCheck& check) {
    ProgramOptions options;
    if (argc > 0) options.installer_words.push_back(argv[0]);
    bool bios = false;
    auto refuse = [&](const std::string& why) {
        if (options.error.empty()) options.error = why;
    };
    opterr = 0; // the messages are kivfont's own
    optind = 0; // a fresh scan, also when read a second time in one process
    for (;;) {
        int c = getopt_long(argc, argv, ShortOptions, LongOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'h':
            options.help = true;
            break;
        case 'V':
            options.version = true;
            break;
        case 'b':
        case 'B':
            bios = true;
            break;
        case OptionDrive: {
            DriveMapping mapping;
            if (!take_mapping(optarg, mapping)) {
                refuse(DriveWants);
                break;
            }
            for (const DriveMapping& earlier : options.drives)
                if (earlier.letter == mapping.letter)
                    refuse(std::string("drive ") + mapping.letter + ": is given twice");
            if (options.error.empty() && check) {
                std::string written = mapping.path;
                std::string why = check(mapping.path);
                if (written != mapping.path) written += " (" + mapping.path + ")";
                if (!why.empty())
                    refuse(std::string("--drive ") + mapping.letter + ":=" + written + ": " + why);
            }
            options.drives.push_back(mapping);
            break;
        }
        case OptionDosboxConf:
            if (*optarg == '\0') refuse(ConfWants);
            options.dosbox_conf = optarg;
            break;
        case ':': // --drive or --dosbox-conf without its value
            refuse(optopt == OptionDosboxConf ? ConfWants : DriveWants);
            break;
        default:
            // getopt names an unknown long option 0, one given a value it does not take by
            // its own letter, and an unknown short option by that option's letter.
            if (optopt == 0)
                refuse("unknown option '" + written_long_option(argv, optind) + "'");
            else if (optopt == 'h' || optopt == 'V')
                refuse(written_long_option(argv, optind) + " takes no value");
            else
                refuse(std::string("unknown option '-") + char(optopt) + "'");
        }
    }
    if (bios) options.installer_words.push_back(const_cast<char*>("-b"));
    for (int i = optind; i < argc; ++i) {
        // The installer takes a word "-b" as the BIOS switch: an archive of that name, given
        // after "--", is named from the current directory instead.
        if (reads_as_bios_word(argv[i]))
            options.installer_words.push_back(
                const_cast<char*>(argv[i][1] == 'b' ? ".\\-b" : ".\\-B"));
        else
            options.installer_words.push_back(argv[i]);
    }
    return options;
}
