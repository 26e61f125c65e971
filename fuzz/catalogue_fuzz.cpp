// The catalogue scan on arbitrary bytes: the bytes are an archive file in a temporary
// directory, read through the emulated DOS. A damaged archive must end through the error
// routine (ProcessExit), never by reading or writing out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "fuzz_machine.h"
#include "platform/file_services.h"
#include "platform/process.h"

namespace {

pc::HeadlessPresenter* presenter = nullptr;
std::string archive_host_path, archive_dos_path;

void set_up() {
    archive_host_path = boot_fuzz_machine("FONTS.PAK", presenter);
    archive_dos_path = "C:" + archive_host_path;
    for (char& c : archive_dos_path)
        if (c == '/') c = '\\';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!presenter) set_up();
    {
        std::ofstream out(archive_host_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    int16_t handle = dos_open(archive_dos_path.c_str(), OpenReadOnly);
    if (handle < 0) std::abort();
    ArchiveHandle = handle;
    try {
        scan_catalogue();
        // A catalogue that was accepted is whole: every row is a text within its 65 bytes.
        for (uint16_t i = 0; i < FontCount; ++i)
            if (!std::memchr(font_row(i), 0, FontRowBytes)) std::abort();
        if (FontCount > 99) std::abort();
    } catch (const ProcessExit&) {
    }
    dos_close(uint16_t(handle));
    presenter->console_output.clear();
    return 0;
}
