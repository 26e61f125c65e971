// `kivpak test` on arbitrary bytes: the archive is scanned as kivpak scans it (the closing
// record optional) and every member is unpacked and checked, through kivpak's own command
// code. Whatever the bytes, the run ends with a verdict or through the error routine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "archive/decoder.h"
#include "archive/error_report.h"
#include "archive/program_state.h"
#include "kivpak/catalogue_access.cpp"
#include "kivpak/command_test.cpp"
#include "kivpak/host_text.cpp"
#include "kivpak/kivpak.h"
#include "pc/headless_presenter.h"
#include "pc/machine.h"
#include "platform/file_services.h"
#include "platform/memory.h"
#include "platform/process.h"

// kivpak's messages, kept quiet: a fuzz run meets a damaged archive on nearly every input.
std::string MessageArchive;
std::string MessageFile;
void complain(const std::string&) {}
void report_error(int16_t number) {
    if (number < 5 || number > 9) exit_process(StatusFailure);
}

namespace {

pc::HeadlessPresenter* presenter = nullptr;
std::string archive_host_path;

void set_up() {
    auto p = std::make_unique<pc::HeadlessPresenter>();
    presenter = p.get();
    pc::MachineOptions options;
    options.presenter = std::move(p);
    pc::install_machine(std::make_unique<pc::Machine>(std::move(options)));
    FontTable = static_cast<uint8_t*>(heap_allocate(FontTableBytes));
    PathBuffer = static_cast<char*>(heap_allocate(PathBufferBytes));
    DecoderState = static_cast<uint8_t*>(heap_allocate(decoder_state_size()));
    ReadBuffer = static_cast<uint8_t*>(heap_allocate(ChunkBytes));
    WriteBuffer = static_cast<uint8_t*>(heap_allocate(ChunkBytes));
    char pattern[] = "/tmp/kivfuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    archive_host_path = std::string(pattern) + "/test.pak";
    // The verdict lines are of no interest here.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!presenter) set_up();
    {
        std::ofstream out(archive_host_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Invocation call;
    call.command = "test";
    call.operands = {archive_host_path};
    try {
        command_test(call);
    } catch (const ProcessExit&) {
    }
    if (ArchiveHandle > 4) dos_close(uint16_t(ArchiveHandle));
    ArchiveHandle = 0;
    presenter->console_output.clear();
    return 0;
}
