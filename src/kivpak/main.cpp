// kivpak: the command line, and the way every run ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <getopt.h>

#include "kiv_version.h"
#include "kivpak/kivpak.h"
#include "platform/process.h"

namespace {

const char Usage[] = "Usage: kivpak list [--json] ARCHIVE\n"
                     "       kivpak test [-q] ARCHIVE\n"
                     "       kivpak extract [-f] [-C DIR] [-p] [-q|-v] ARCHIVE [PATTERN...]\n"
                     "       kivpak create [-f] [--describe NAME=TEXT]... ARCHIVE FILE[=NAME]...\n"
                     "       kivpak --help | --version\n"
                     "Every command also takes --drive X:=PATH and --dosbox-conf FILE.\n";

const char Help[] =
    "\n"
    "Packs, lists, checks and unpacks the packed font archives of the Kiv font installer.\n"
    "\n"
    "  list     one line per member: name, packed size, unpacked size, date and time,\n"
    "           CRC and description\n"
    "  test     unpack every member without writing it and check its CRC\n"
    "  extract  unpack all members, or those that match a PATTERN\n"
    "  create   pack the files into a new archive; each member is named by the file's\n"
    "           base name in upper case, or by the NAME given as FILE=NAME, which must\n"
    "           be a DOS 8.3 name, and dated with the file's modification time\n"
    "\n"
    "  -C, --directory DIR    extract into DIR, made when missing (default: the\n"
    "                         current directory)\n"
    "  -f, --force            replace an existing archive (create) or existing files\n"
    "                         (extract)\n"
    "  -p, --stdout           write the members' bytes to standard output, nothing to\n"
    "                         disk (extract)\n"
    "  -q, --quiet            print only the members that fail (test), nothing on\n"
    "                         success (extract)\n"
    "  -v, --verbose          print each member's size and date too (extract)\n"
    "      --json             list as one JSON document\n"
    "      --describe NAME=TEXT  give member NAME a description (create)\n"
    "      --drive X:=PATH    drive X: is the host directory or disk image PATH;\n"
    "                         then X:\\NAME names a file on it (any command)\n"
    "      --dosbox-conf FILE the drives the mount and imgmount lines of a DOSBox\n"
    "                         configuration's [autoexec] mount; --drive wins\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "ARCHIVE '-' is standard input for list, test and extract; create refuses it.\n"
    "A path that begins with a drive letter and a colon (a:\\FONTS.PAK, c:\\kiv) is a\n"
    "DOS path on the machine's drives; any other is a host path.\n"
    "A PATTERN matches as in DOS's DIR: * and ? within the name and within the\n"
    "extension, any case; a pattern without a dot that ends in * takes any extension.\n"
    "\n"
    "Exit status: 0 when everything asked for was done and sound, 1 on a failure,\n"
    "2 on a usage error.\n";

struct UsageError {
    std::string text;
};

// Long options without a short form.
enum : int { OptionJson = 256, OptionDescribe, OptionVersion, OptionDrive, OptionDosboxConf };

// '-' first: operands come back in order wherever they stand, whatever POSIXLY_CORRECT says;
// ':' next: a missing value is told apart from an unknown option.
const char ShortOptions[] = "-:C:fpqvh";
const option LongOptions[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"force", no_argument, nullptr, 'f'},
    {"stdout", no_argument, nullptr, 'p'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"json", no_argument, nullptr, OptionJson},
    {"describe", required_argument, nullptr, OptionDescribe},
    {"version", no_argument, nullptr, OptionVersion},
    {"drive", required_argument, nullptr, OptionDrive},
    {"dosbox-conf", required_argument, nullptr, OptionDosboxConf},
    {nullptr, 0, nullptr, 0},
};

// Which commands take an option that was given, for the usage error that names them.
struct OptionUse {
    const char* option;
    const char* commands;
};

// The option as the user wrote it, for messages.
std::string written_option(char** argv, int index) {
    std::string word = argv[index - 1] ? argv[index - 1] : "";
    size_t equals = word.find('=');
    return word.rfind("--", 0) == 0 && equals != std::string::npos ? word.substr(0, equals) : word;
}

struct Parsed {
    Invocation call;
    bool help = false, version = false;
    std::vector<OptionUse> used;
};

Parsed parse(int argc, char** argv) {
    Parsed p;
    Invocation& call = p.call;
    opterr = 0; // the messages are kivpak's own
    for (;;) {
        int index = 0;
        int c = getopt_long(argc, argv, ShortOptions, LongOptions, &index);
        if (c == -1) break;
        switch (c) {
        case 1:
            if (call.command.empty())
                call.command = optarg;
            else
                call.operands.push_back(optarg);
            break;
        case 'C':
            if (*optarg == '\0') throw UsageError{"-C needs a directory"};
            call.directory = optarg;
            p.used.push_back({"-C", "extract"});
            break;
        case 'f':
            call.force = true;
            p.used.push_back({"-f", "create and extract"});
            break;
        case 'p':
            call.to_stdout = true;
            p.used.push_back({"-p", "extract"});
            break;
        case 'q':
            call.quiet = true;
            p.used.push_back({"-q", "test and extract"});
            break;
        case 'v':
            call.verbose = true;
            p.used.push_back({"-v", "extract"});
            break;
        case 'h':
            p.help = true;
            break;
        case OptionVersion:
            p.version = true;
            break;
        case OptionDrive:
            call.drives.push_back(optarg);
            break;
        case OptionDosboxConf:
            if (*optarg == '\0') throw UsageError{"--dosbox-conf needs a file"};
            call.dosbox_conf = optarg;
            break;
        case OptionJson:
            call.json = true;
            p.used.push_back({"--json", "list"});
            break;
        case OptionDescribe: {
            std::string value = optarg;
            size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{"--describe needs NAME=TEXT, not '" + value + "'"};
            call.descriptions.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            p.used.push_back({"--describe", "create"});
            break;
        }
        case ':':
            throw UsageError{written_option(argv, optind) + " needs a value"};
        default: {
            std::string word = written_option(argv, optind);
            if (word.rfind("--", 0) != 0)
                throw UsageError{std::string("unknown option '-") + char(optopt) + "'"};
            // getopt names the option in optopt when only its value was wrong.
            if (optopt != 0) throw UsageError{word + " takes no value"};
            throw UsageError{"unknown option '" + word + "'"};
        }
        }
    }
    for (int i = optind; i < argc; ++i) {
        if (call.command.empty())
            call.command = argv[i];
        else
            call.operands.push_back(argv[i]);
    }
    return p;
}

void check_shape(const Parsed& p) {
    const Invocation& call = p.call;
    const std::string& c = call.command;
    size_t n = call.operands.size();
    if (c.empty()) throw UsageError{"a command is needed"};
    if (c != "create" && c != "list" && c != "test" && c != "extract")
        throw UsageError{"unknown command '" + c + "'"};
    for (const OptionUse& use : p.used) {
        std::string commands = std::string(" ") + use.commands + " ";
        if (commands.find(" " + c + " ") == std::string::npos)
            throw UsageError{std::string(use.option) + " belongs to " + use.commands};
    }
    if (c == "create" && n < 2) throw UsageError{"create needs an archive and files"};
    if ((c == "list" || c == "test") && n != 1) throw UsageError{c + " needs one archive"};
    if (c == "extract" && n < 1) throw UsageError{"extract needs an archive"};
    if (c == "create" && is_standard_input(call.operands[0]))
        throw UsageError{"create writes an archive file: name it ('-' is not one)"};
    if (call.quiet && call.verbose) throw UsageError{"-q and -v exclude each other"};
    if (call.to_stdout && call.directory != ".")
        throw UsageError{"-p writes to standard output: -C has no use with it"};
}

int run(const Invocation& call) {
    boot_kivpak_machine();
    if (int status = map_kivpak_drives(call)) return status;
    if (call.command == "create") return command_create(call);
    if (call.command == "list") return command_list(call);
    if (call.command == "test") return command_test(call);
    return command_extract(call);
}

// What was printed must have reached standard output: a full disk or a closed file is a
// failure like any other.
int checked_output(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    int error = errno;
    std::fprintf(stderr, "kivpak: standard output cannot be written: %s\n",
                 error ? std::strerror(error) : "write error");
    return StatusFailure;
}

// --help and --version win over a usage error anywhere before "--".
void look_for_help(int argc, char** argv, Parsed& p) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) p.help = true;
        if (std::strcmp(argv[i], "--version") == 0) p.version = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    int status;
    try {
        Parsed p;
        look_for_help(argc, argv, p);
        if (!p.help && !p.version) p = parse(argc, argv);
        if (p.help) {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return checked_output(StatusSound);
        }
        if (p.version) {
            std::printf("kivpak %s\n", KIV_VERSION);
            return checked_output(StatusSound);
        }
        check_shape(p);
        status = run(p.call);
    } catch (const UsageError& error) {
        complain(error.text);
        std::fputs(Usage, stderr);
        return StatusUsage;
    } catch (const DamagedArchive& damage) {
        complain(damage.message);
        status = StatusFailure;
    } catch (const ProcessExit& exit) {
        status = exit.status;
    } catch (const std::exception& error) {
        complain(error.what());
        status = StatusFailure;
    }
    close_archive();
    end_kivpak_machine();
    return checked_output(status);
}
