// The emulated PC that kivpak runs on: no screen and no keyboard, only DOS over the host file
// system. This file is kivpak's one place that reaches the machine itself (the code page
// table aside, which is shared text).
#include <memory>
#include <vector>

#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "pc/dosbox_conf.h"
#include "pc/machine.h"
#include "pc/terminal_signals.h"
#include "platform/drive_names.h"

namespace {

// kivpak draws nothing and reads no keys. The catalogue's console line is not shown: the
// output of list and test is meant for scripts as much as for people.
class QuietPresenter : public pc::Presenter {
  public:
    void present(const pc::Machine&) override {}
    bool collect_keys(pc::Machine&, int) override { return false; }
    void console(std::string_view) override {}
};

} // namespace

void boot_kivpak_machine() {
    pc::MachineOptions options;
    options.presenter = std::make_unique<QuietPresenter>();
    // Every ending, a signal included, removes what the machine has half-written.
    pc::install_ending_handlers();
    pc::install_machine(std::make_unique<pc::Machine>(std::move(options)));
    // The archive may come on standard input, and the members' bytes may go to standard
    // output, through DOS's standard handles.
    pc::machine().dos.connect_host_streams();

    if (!allocate_archive_buffers()) report_error(1);
    PathBuffer[0] = '\0';
}

int map_kivpak_drives(const Invocation& call) {
    pc::Dos& dos = pc::machine().dos;
    std::string taken;
    for (const std::string& value : call.drives) {
        char letter = 0;
        const char* written = nullptr;
        if (!split_drive_argument(value.c_str(), letter, written)) {
            complain(Shown("--drive wants X:=PATH, a drive letter and a directory or disk image, "
                           "not '") +
                     from_host(value) + "'");
            return StatusUsage;
        }
        if (taken.find(letter) != std::string::npos) {
            complain(Shown("drive ") + ours(std::string(1, letter)) + ": is given twice");
            return StatusUsage;
        }
        std::string path = written;
        std::string notice;
        std::string why = dos.map_drive(letter, path, &notice);
        if (!notice.empty()) complain(from_host(notice));
        if (!why.empty()) {
            complain(Shown("--drive ") + ours(std::string(1, letter)) + ":=" + from_host(path) +
                     ": " + from_host(why));
            return StatusUsage;
        }
        taken += letter;
    }
    if (!call.dosbox_conf.empty()) {
        std::string failure;
        pc::ConfReading conf = pc::read_dosbox_conf_file(call.dosbox_conf, failure);
        if (!failure.empty()) {
            complain(Shown("--dosbox-conf ") + from_host(call.dosbox_conf) + ": " +
                     from_host(failure));
            return StatusUsage;
        }
        for (const std::string& note : pc::map_conf_drives(dos, conf, taken))
            complain(from_host(call.dosbox_conf) + ": " + from_host(note));
    }
    // Host paths stay relative to the working directory, whatever the drives.
    dos.start_in_working_directory(false);
    HostRootLetter = dos.host_root_letter();
    return 0;
}

int16_t create_unnamed_spool(const std::string& host_directory) {
    return int16_t(pc::machine().dos.create_unnamed_file(host_directory));
}

void end_kivpak_machine() {
    if (pc::machine_installed()) pc::remove_machine();
}
