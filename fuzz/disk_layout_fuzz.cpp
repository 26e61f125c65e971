// The partition table and the FAT layout on arbitrary bytes: the bytes are a disk (a VHD
// when they end in its footer: a dynamic one is read, and written, through a file in memory). Each
// FAT partition found (or the whole disk without a table) is read as a volume: every directory
// listed and every file read, a few levels deep, the volume checked, and then changed (a file
// created, written, closed and deleted, a directory made and removed), as the installer would.
// Whatever the bytes say, each answer is data or a DOS error, in bounds and in finite time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "pc/fat_check.h"
#include "pc/fat_volume.h"
#include "pc/partitions.h"
#include "pc/sector_device.h"
#include "pc/vhd_sectors.h"

namespace {

constexpr int MaxDepth = 3;
constexpr size_t MaxEntriesEach = 64;
constexpr int MaxListings = 60; // directories that lead back to their ancestors are endless
int listings = 0;

void walk(pc::FatVolume& volume, const pc::FatEntry* directory, int depth) {
    if (++listings > MaxListings) return;
    std::vector<pc::FatEntry> entries;
    if (volume.list(directory, entries) != 0) return;
    if (entries.size() > MaxEntriesEach) entries.resize(MaxEntriesEach);
    std::vector<uint8_t> buffer(4096);
    for (const pc::FatEntry& entry : entries) {
        if (entry.name.empty()) std::abort();
        if (entry.directory()) {
            if (depth < MaxDepth && entry.name != "." && entry.name != "..")
                walk(volume, &entry, depth + 1);
            continue;
        }
        pc::FatFile file = volume.open(entry);
        uint32_t limit = entry.size < (1u << 18) ? entry.size : (1u << 18);
        for (uint32_t at = 0; at < limit; at += 4096)
            if (volume.read(file, at, buffer.data(), limit - at < 4096 ? limit - at : 4096)) break;
    }
}

void change(pc::FatVolume& volume) {
    pc::FatEntry made;
    if (volume.create_entry(nullptr, "NEW.FNT", 0x20, 0, 0x21, made) == 0) {
        pc::FatFile file = volume.open_for_writing(made, true);
        std::vector<uint8_t> bytes(5000, 0x5A);
        uint32_t written = 0;
        volume.write(file, 0, bytes.data(), uint32_t(bytes.size()), written);
        volume.commit(file, 0, 0x21);
        volume.remove(file.entry);
    }
    pc::FatEntry directory;
    if (volume.make_directory(nullptr, "KIV", 0, 0x21, directory) == 0)
        volume.remove_directory(directory);
    // The disk's own entries: the first file renamed, the next deleted, with their long
    // names.
    std::vector<pc::FatEntry> entries;
    if (volume.list(nullptr, entries) != 0) return;
    int done = 0;
    for (const pc::FatEntry& entry : entries) {
        if (entry.directory() || entry.name == "NEW.FNT") continue;
        if (done++ == 0)
            volume.rename(entry, nullptr, "RENAMED.X", nullptr);
        else {
            volume.remove(entry);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    uint8_t footer[512] = {};
    if (size >= 512) std::copy(data + size - 512, data + size, footer);
    std::shared_ptr<pc::SectorDevice> device;
    const bool dynamic = size >= 1024 && std::equal(footer, footer + 8, "conectix") &&
                         footer[60] == 0 && footer[61] == 0 && footer[62] == 0 && footer[63] == 3;
    if (dynamic) {
        int fd = memfd_create("disk", MFD_CLOEXEC);
        if (fd < 0 || write(fd, data, size) != ssize_t(size)) std::abort();
        if (!pc::open_image_sectors(fd, size, footer, true, device).empty()) return 0;
    } else {
        uint64_t disk = pc::disk_bytes_of(size, footer);
        device = std::make_shared<pc::MemorySectors>(std::vector<uint8_t>(data, data + disk), true);
    }
    std::vector<pc::Partition> partitions = pc::read_partitions(*device);
    if (partitions.size() > 200) std::abort(); // the chain is bounded
    for (int wanted = 0; wanted <= 5; ++wanted) {
        uint64_t first = 0, count = 0;
        bool partitioned = false;
        if (!pc::find_volume(*device, wanted, first, count, partitioned).empty()) continue;
        if (first + count > device->sector_count()) std::abort(); // the volume lies in the disk
        pc::FatVolume volume(device, first, count);
        if (volume.status()) continue;
        listings = 0;
        walk(volume, nullptr, 0);
        pc::check_volume(volume);
        change(volume);
        listings = 0;
        walk(volume, nullptr, 0);
    }
    return 0;
}
