// `kivpak test` on arbitrary bytes: the archive is scanned as kivpak scans it (the closing
// record optional) and every member is unpacked and checked, through kivpak's own command
// code. Whatever the bytes, the run ends with a verdict or through the error routine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "fuzz_machine.h"
#include "kivpak/catalogue_access.cpp"
#include "kivpak/command_test.cpp"
#include "kivpak/host_paths.cpp"
#include "kivpak/kivpak.h"
#include "kivpak/member_patterns.cpp"
#include "kivpak/members_ahead.cpp"
#include "kivpak/output_funnel.cpp"
#include "platform/file_services.h"
#include "platform/process.h"

// kivpak's messages, kept quiet: a fuzz run meets a damaged archive on nearly every input.
Shown MessageArchive;
Shown MessageFile;
void complain(const Shown&) {}
void say(const Shown&, FILE*) {}
void say_json(std::string_view) {}
// The archive is a file here, never standard input's copy.
int16_t create_unnamed_spool(const std::string&) {
    return -1;
}
void report_error(int16_t number) {
    if (number < 5 || number > 9) exit_process(StatusFailure);
}

namespace {

pc::HeadlessPresenter* presenter = nullptr;
std::string archive_host_path;

void set_up() {
    archive_host_path = boot_fuzz_machine("test.pak", presenter);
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
    // One thread, or the members read ahead for three workers: half the inputs each.
    call.jobs = size % 2 ? 1 : 3;
    try {
        command_test(call);
    } catch (const ProcessExit&) {
    } catch (const CannotOpen&) {
    }
    if (ArchiveHandle > 4) dos_close(uint16_t(ArchiveHandle));
    ArchiveHandle = 0;
    presenter->console_output.clear();
    return 0;
}
