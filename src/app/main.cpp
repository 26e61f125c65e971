// kivfont: the font description installer, run on the emulated PC shown on the terminal.
//
// --help and --version are answered before the machine is booted; the drives the user maps
// are attached before the installer starts, and the run starts where they say.
#include <clocale>
#include <cstdio>

#include "app/program_options.h"
#include "app/startup.h"
#include "kiv_version.h"
#include "pc/dosbox_conf.h"
#include "pc/drive_paths.h"
#include "pc/host_text.h"
#include "pc/machine.h"
#include "pc/standard_streams.h"
#include "pc/terminal_boot.h"

namespace {

constexpr int UsageStatus = 2;

// Standard output must take the whole text: a help that cannot be written is a failure.
int print(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fputs("kivfont: cannot write to standard output\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    pc::open_missing_standard_streams(); // before anything of ours can take 0, 1 or 2
    // Host text in messages is shown in the locale's character set (pc/host_text.h).
    std::setlocale(LC_CTYPE, "");
    ProgramOptions options = read_program_options(argc, argv, pc::check_drive_path);
    if (!options.error.empty()) {
        std::fprintf(stderr, "kivfont: %s\n%s\nTry 'kivfont --help' for more information.\n",
                     pc::printable_host(options.error).c_str(), UsageLine);
        return UsageStatus;
    }
    if (options.help) return print(UsageText);
    if (options.version) return print("kivfont " KIV_VERSION "\n");

    pc::boot_terminal_machine({"kivfont"});
    for (const DriveMapping& drive : options.drives) {
        std::string notice;
        std::string why = pc::machine().dos.map_drive(drive.letter, drive.path, &notice);
        if (!notice.empty()) std::fprintf(stderr, "kivfont: %s\n", notice.c_str());
        if (!why.empty()) {
            std::fprintf(stderr, "kivfont: --drive %c:=%s: %s\n", drive.letter,
                         pc::printable_host(drive.path).c_str(), pc::printable_host(why).c_str());
            pc::end_terminal_machine();
            return UsageStatus;
        }
    }
    if (!options.dosbox_conf.empty()) {
        std::string failure;
        pc::ConfReading conf = pc::read_dosbox_conf_file(options.dosbox_conf, failure);
        if (!failure.empty()) {
            std::fprintf(stderr, "kivfont: --dosbox-conf %s: %s\n", options.dosbox_conf.c_str(),
                         failure.c_str());
            pc::end_terminal_machine();
            return UsageStatus;
        }
        std::string taken;
        for (const DriveMapping& drive : options.drives) taken += drive.letter;
        for (const std::string& note : pc::map_conf_drives(pc::machine().dos, conf, taken))
            std::fprintf(stderr, "kivfont: %s: %s\n", options.dosbox_conf.c_str(), note.c_str());
    }
    pc::machine().dos.start_in_working_directory();
    options.installer_words.push_back(nullptr); // argv ends with a null pointer
    int status =
        kivfont_main(int(options.installer_words.size()) - 1, options.installer_words.data());
    pc::end_terminal_machine(); // gives the terminal back as it was
    return status;
}
