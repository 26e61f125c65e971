// kivpak: the command line, and the way every run ends.
#include <cstdio>
#include <cstring>
#include <exception>

#include "kiv_version.h"
#include "kivpak/kivpak.h"
#include "platform/process.h"

namespace {

const char Usage[] = "Usage: kivpak create ARCHIVE FILE... [--describe NAME=TEXT]... [--force]\n"
                     "       kivpak list ARCHIVE\n"
                     "       kivpak test ARCHIVE\n"
                     "       kivpak extract ARCHIVE DIR [NAME...] [--force]\n"
                     "       kivpak --help | --version\n";

const char Help[] =
    "\n"
    "Packs, lists, checks and unpacks the packed font archives of the Kiv font installer.\n"
    "\n"
    "  create   pack the files into a new archive; each member is named by the file's\n"
    "           base name in upper case, which must be a DOS 8.3 name, and dated with\n"
    "           the file's modification time\n"
    "  list     one line per member: name, packed size, unpacked size, date and time,\n"
    "           CRC and description\n"
    "  test     unpack every member without writing it and check its CRC\n"
    "  extract  unpack all members, or those named, into the directory DIR\n"
    "\n"
    "  --describe NAME=TEXT  give member NAME a description (create)\n"
    "  --force               replace an existing archive (create) or existing files\n"
    "                        (extract)\n"
    "\n"
    "Exit status: 0 when everything asked for was done and sound, 1 on a failure,\n"
    "2 on a usage error.\n";

struct UsageError {
    std::string text;
};

Invocation parse(int argc, char** argv) {
    Invocation call;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (options_end || word.size() < 2 || word[0] != '-') {
            if (call.command.empty())
                call.command = word;
            else
                call.operands.push_back(word);
        } else if (word == "--") {
            options_end = true;
        } else if (word == "--force") {
            call.force = true;
        } else if (word == "--describe" || word.rfind("--describe=", 0) == 0) {
            std::string value;
            if (word == "--describe") {
                if (++i == argc) throw UsageError{"--describe needs NAME=TEXT"};
                value = argv[i];
            } else {
                value = word.substr(std::strlen("--describe="));
            }
            size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError{"--describe needs NAME=TEXT, not '" + value + "'"};
            call.descriptions.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            throw UsageError{"unknown option '" + word + "'"};
        }
    }
    return call;
}

void check_shape(const Invocation& call) {
    const std::string& c = call.command;
    size_t n = call.operands.size();
    if (c.empty()) throw UsageError{"a command is needed"};
    if (c != "create" && c != "list" && c != "test" && c != "extract")
        throw UsageError{"unknown command '" + c + "'"};
    if (c == "create" && n < 2) throw UsageError{"create needs an archive and files"};
    if ((c == "list" || c == "test") && n != 1) throw UsageError{c + " needs one archive"};
    if (c == "extract" && n < 2) throw UsageError{"extract needs an archive and a directory"};
    if (c != "create" && !call.descriptions.empty())
        throw UsageError{"--describe belongs to create"};
    if ((c == "list" || c == "test") && call.force)
        throw UsageError{"--force belongs to create and extract"};
}

int run(const Invocation& call) {
    boot_kivpak_machine();
    if (call.command == "create") return command_create(call);
    if (call.command == "list") return command_list(call);
    if (call.command == "test") return command_test(call);
    return command_extract(call);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s%s", Usage, Help);
            return StatusSound;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kivpak %s\n", KIV_VERSION);
            return StatusSound;
        }
    }
    int status;
    try {
        Invocation call = parse(argc, argv);
        check_shape(call);
        status = run(call);
    } catch (const UsageError& error) {
        complain(error.text);
        std::fprintf(stderr, "%s", Usage);
        return StatusUsage;
    } catch (const ProcessExit& exit) {
        status = exit.status;
    } catch (const std::exception& error) {
        complain(error.what());
        status = StatusFailure;
    }
    end_kivpak_machine();
    std::fflush(stdout);
    return status;
}
