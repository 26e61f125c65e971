// Archived diskette images (ImageDisk, TeleDisk, CopyQM, CFI, LDBS) on arbitrary bytes: the
// bytes are the file. A file recognised as one goes the way kivfont takes it: converted by
// libdsk in a child process, then walked as a volume; whatever the bytes say, the program
// gets sectors or a DOS error, in finite time.
//
// With KIV_FUZZ_LIBDSK_IN_PROCESS=1 libdsk runs in the fuzzer's own process instead, so that
// a crash or a hang of libdsk itself shows as the fuzzer's finding (which the child would
// only swallow).
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "pc/diskette_formats.h"
#include "pc/fat_volume.h"
#include "volume_walk.h"

namespace {

bool in_process() {
    static const bool wanted = [] {
        const char* value = std::getenv("KIV_FUZZ_LIBDSK_IN_PROCESS");
        return value && *value == '1';
    }();
    return wanted;
}

void run_libdsk_here(const std::vector<uint8_t>& file, pc::DisketteFormat format) {
    static int image = memfd_create("fuzz-diskette", MFD_CLOEXEC);
    static int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (image < 0 || sink < 0) std::abort();
    if (ftruncate(image, 0) != 0 ||
        pwrite(image, file.data(), file.size(), 0) != ssize_t(file.size()))
        std::abort();
    pc::write_raw_sector_records("/proc/self/fd/" + std::to_string(image), format,
                                 pc::MaxArchivedBytes, sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > pc::MaxArchivedBytes) return 0;
    std::vector<uint8_t> file(data, data + size);
    pc::DisketteFormat format = pc::recognise_diskette_format(file);
    if (format == pc::DisketteFormat::Raw) return 0;
    if (in_process()) {
        run_libdsk_here(file, format);
        return 0;
    }
    auto device = std::make_shared<pc::ArchivedSectors>(
        pc::convert_to_raw_sectors(file, format, pc::MaxArchivedBytes));
    pc::FatVolume volume(device);
    volume_walk::listings = 0;
    volume_walk::walk(volume, nullptr, 0);
    return 0;
}
