// The emulated PC that kivpak runs on: no screen and no keyboard, only DOS over the host file
// system. This file is kivpak's one place that reaches the machine itself (the code page
// table aside, which is shared text).
#include <memory>

#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "pc/machine.h"
#include "pc/terminal_signals.h"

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

int16_t create_unnamed_spool(const std::string& host_directory) {
    return int16_t(pc::machine().dos.create_unnamed_file(host_directory));
}

void end_kivpak_machine() {
    if (pc::machine_installed()) pc::remove_machine();
}
