// The emulated PC that kivpak runs on: no screen and no keyboard, only DOS over the host file
// system. This file is kivpak's one place that reaches the machine itself (the code page
// table aside, which is shared text).
#include <memory>

#include "archive/decoder.h"
#include "archive/error_report.h"
#include "archive/program_state.h"
#include "kivpak/kivpak.h"
#include "pc/machine.h"
#include "pc/terminal_signals.h"
#include "platform/memory.h"

namespace {

// kivpak draws nothing and reads no keys. The catalogue's console line is not shown: the
// output of list and test is meant for scripts as much as for people.
class QuietPresenter : public pc::Presenter {
  public:
    void present(const pc::Machine&) override {}
    bool collect_keys(pc::Machine&, int) override { return false; }
    void console(std::string_view) override {}
};

void* take(uint32_t bytes) {
    void* block = heap_allocate(bytes);
    if (!block) report_error(1);
    return block;
}

} // namespace

void boot_kivpak_machine() {
    pc::MachineOptions options;
    options.presenter = std::make_unique<QuietPresenter>();
    // Every ending, a signal included, removes what the machine has half-written.
    pc::install_ending_handlers();
    pc::install_machine(std::make_unique<pc::Machine>(std::move(options)));

    FontTable = static_cast<uint8_t*>(take(FontTableBytes));
    PathBuffer = static_cast<char*>(take(PathBufferBytes));
    DecoderState = static_cast<uint8_t*>(take(decoder_state_size()));
    ReadBuffer = static_cast<uint8_t*>(take(ChunkBytes));
    WriteBuffer = static_cast<uint8_t*>(take(ChunkBytes));
    PathBuffer[0] = '\0';
}

void end_kivpak_machine() {
    if (pc::machine_installed()) pc::remove_machine();
}
