// Archived diskette images turned into raw sectors by libdsk, in a child process.
//
// The child gets the file's bytes (already read by the parent, so that what was recognised
// is what is converted) in a memory file, opens it with the format's libdsk driver, finds
// the layout from the boot sector (or, for a disk without a parameter block, from the
// standard PC formats), and writes one record per logical sector into a pipe: a status byte,
// then the sector's bytes when it read. A crash, a hang or a runaway allocation in libdsk
// ends only the child; the parent keeps the sectors that arrived.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <libdsk.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "pc/diskette_formats.h"
#include "pc/dos_errors.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KIV_ADDRESS_SANITIZER
#define KIV_ADDRESS_SANITIZER 0
#endif
#if KIV_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace pc {

namespace {

// The child's limits: far more than libdsk needs for any diskette, little enough that a
// hostile file costs the host nothing.
#if !KIV_ADDRESS_SANITIZER
constexpr rlim_t ChildMemoryBytes = rlim_t(512) << 20;
#endif
constexpr rlim_t ChildCpuSeconds = 10;
constexpr int ChildWallSeconds = 15;

constexpr uint8_t SectorRead = 0;
constexpr uint8_t SectorUnreadable = 1;

struct RecordHeader {
    uint32_t sector_bytes;
    uint32_t sectors;
};

const char* driver_of(DisketteFormat format) {
    switch (format) {
    case DisketteFormat::ImageDisk:
        return "imd";
    case DisketteFormat::TeleDisk:
        return "tele";
    case DisketteFormat::CopyQm:
        return "copyqm";
    case DisketteFormat::Cfi:
        return "cfi";
    case DisketteFormat::Ldbs:
        return "ldbs";
    case DisketteFormat::Raw:
        break;
    }
    return "raw";
}

bool write_all(int fd, const void* data, size_t count) {
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (count > 0) {
        ssize_t n = write(fd, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        count -= size_t(n);
    }
    return true;
}

void say_nothing(const char*) {}
void end_nothing() {}

bool sound_geometry(const DSK_GEOMETRY& geometry) {
    return geometry.dg_secsize >= 128 && geometry.dg_secsize <= 8192 && geometry.dg_sectors > 0 &&
           geometry.dg_heads > 0 && geometry.dg_cylinders > 0;
}

// Whether a standard layout's first and last sectors read, so that it is the disk's.
bool layout_reads(DSK_PDRIVER disk, const DSK_GEOMETRY& geometry) {
    std::vector<uint8_t> sector(geometry.dg_secsize);
    dsk_lsect_t last =
        dsk_lsect_t(geometry.dg_cylinders) * geometry.dg_heads * geometry.dg_sectors - 1;
    return dsk_lread(disk, &geometry, sector.data(), 0) == DSK_ERR_OK &&
           dsk_lread(disk, &geometry, sector.data(), last) == DSK_ERR_OK;
}

// The layout: libdsk's probe, which reads the boot sector's parameter block, when its first
// and last sectors read, or when the boot sector has a parameter block (then a damaged
// sector is only that sector's loss). A disk from before parameter blocks, which the probe
// may number from the wrong base, takes the largest standard PC format whose first and last
// sectors the image holds; failing that, the probe's layout as it is.
bool find_geometry(DSK_PDRIVER disk, DSK_GEOMETRY& geometry) {
    bool probed = dsk_getgeom(disk, &geometry) == DSK_ERR_OK && sound_geometry(geometry);
    if (probed) {
        if (layout_reads(disk, geometry)) return true;
        std::vector<uint8_t> boot(geometry.dg_secsize);
        DSK_GEOMETRY from_block;
        if (dsk_lread(disk, &geometry, boot.data(), 0) == DSK_ERR_OK &&
            dg_dosgeom(&from_block, boot.data()) == DSK_ERR_OK)
            return true;
    }
    DSK_GEOMETRY standard_layout;
    const dsk_format_t standard[] = {FMT_1440K, FMT_1200K, FMT_720K, FMT_360K,
                                     FMT_320K,  FMT_180K,  FMT_160K};
    for (dsk_format_t format : standard) {
        if (dg_stdformat(&standard_layout, format, nullptr, nullptr) == DSK_ERR_OK &&
            layout_reads(disk, standard_layout)) {
            geometry = standard_layout;
            return true;
        }
    }
    return probed;
}

// Reads from the child until it closes the pipe or the time is up.
void collect(int in, size_t limit, std::vector<uint8_t>& received) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    uint8_t chunk[65536];
    // The records carry a status byte per sector on top of the sectors themselves.
    size_t most = limit + limit / 128 + sizeof(RecordHeader);
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed_ms =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        long left_ms = ChildWallSeconds * 1000L - elapsed_ms;
        if (left_ms <= 0) return;
        pollfd waiting{in, POLLIN, 0};
        int ready = poll(&waiting, 1, int(left_ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        received.insert(received.end(), chunk, chunk + n);
        if (received.size() > most) return;
    }
}

// The child: nothing of the parent's (its signal handlers, its terminal) may act in it.
[[noreturn]] void run_child(const std::vector<uint8_t>& file, DisketteFormat format, size_t limit,
                            int out) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        signal(signal_number, SIG_DFL);
#if KIV_ADDRESS_SANITIZER
    // A fault the sanitizer finds in libdsk ends the child quietly; a fuzzer's callback
    // would otherwise record the parent's input as its own crash.
    __sanitizer_set_death_callback(nullptr);
#endif
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
#if !KIV_ADDRESS_SANITIZER // whose shadow memory lies far beyond any such limit
    rlimit address_space{ChildMemoryBytes, ChildMemoryBytes};
    setrlimit(RLIMIT_AS, &address_space);
#endif
    rlimit cpu{ChildCpuSeconds, ChildCpuSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // libdsk opens files by name: the bytes go into a memory file of the child, so that
    // libdsk reads exactly what was recognised and can touch no file of the user's.
    int memory = memfd_create("kivfont-diskette", MFD_CLOEXEC);
    if (memory < 0 || !write_all(memory, file.data(), file.size())) _exit(1);
    // Whatever libdsk would write from here on is refused; the memory file is already whole.
    rlimit no_files{0, 0};
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &no_files);
    std::string name = "/proc/self/fd/" + std::to_string(memory);
    _exit(write_raw_sector_records(name, format, limit, out) == 0 ? 0 : 1);
}

} // namespace

int write_raw_sector_records(const std::string& image_name, DisketteFormat format, size_t limit,
                             int out) {
    dsk_reportfunc_set(say_nothing, end_nothing);
    DSK_PDRIVER disk = nullptr;
    if (dsk_open(&disk, image_name.c_str(), driver_of(format), nullptr) != DSK_ERR_OK || !disk)
        return 1;
    dsk_set_retry(disk, 1);
    DSK_GEOMETRY geometry;
    bool sound = find_geometry(disk, geometry);
    if (sound) {
        uint64_t sectors =
            uint64_t(geometry.dg_cylinders) * geometry.dg_heads * geometry.dg_sectors;
        if (sectors * geometry.dg_secsize > limit) sectors = limit / geometry.dg_secsize;
        RecordHeader header{uint32_t(geometry.dg_secsize), uint32_t(sectors)};
        sound = write_all(out, &header, sizeof header);
        std::vector<uint8_t> sector(geometry.dg_secsize);
        for (uint64_t number = 0; sound && number < sectors; ++number) {
            bool read =
                dsk_lread(disk, &geometry, sector.data(), dsk_lsect_t(number)) == DSK_ERR_OK;
            uint8_t status = read ? SectorRead : SectorUnreadable;
            sound = write_all(out, &status, 1) &&
                    (!read || write_all(out, sector.data(), sector.size()));
        }
    }
    dsk_close(&disk);
    return sound ? 0 : 1;
}

RawSectors convert_to_raw_sectors(const std::vector<uint8_t>& file, DisketteFormat format,
                                  size_t limit) {
    RawSectors raw;
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        raw.failure = std::strerror(errno);
        return raw;
    }
    pid_t child = fork();
    if (child < 0) {
        raw.failure = std::strerror(errno);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return raw;
    }
    if (child == 0) {
        close(pipe_ends[0]);
        run_child(file, format, limit, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    std::vector<uint8_t> received;
    collect(pipe_ends[0], limit, received);
    close(pipe_ends[0]);
    kill(child, SIGKILL); // a child that has finished is only reaped
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }

    RecordHeader header;
    if (received.size() < sizeof header) {
        raw.failure = std::string("the ") + diskette_format_name(format) +
                      " file holds no disk that can be read";
        return raw;
    }
    std::memcpy(&header, received.data(), sizeof header);
    raw.sector_bytes = header.sector_bytes;
    // Every sector the child named has its place; those that did not arrive, or arrived
    // unreadable, are marked so.
    uint64_t total = uint64_t(header.sectors) * header.sector_bytes;
    if (header.sector_bytes == 0 || total > limit) {
        raw.failure = "the disk's layout cannot be held";
        return raw;
    }
    raw.bytes.assign(size_t(total), 0);
    size_t at = sizeof header;
    for (uint32_t number = 0; number < header.sectors; ++number) {
        bool read = at < received.size() && received[at] == SectorRead &&
                    received.size() - at - 1 >= header.sector_bytes;
        if (read) {
            std::memcpy(raw.bytes.data() + size_t(number) * header.sector_bytes,
                        received.data() + at + 1, header.sector_bytes);
            at += 1 + header.sector_bytes;
        } else {
            raw.unreadable.push_back(number);
            if (at < received.size() && received[at] == SectorUnreadable)
                ++at;
            else
                at = received.size(); // the records stop here
        }
    }
    return raw;
}

ArchivedSectors::ArchivedSectors(RawSectors raw) : bytes_(std::move(raw.bytes)) {
    bytes_.resize(bytes_.size() / SectorBytes * SectorBytes);
    unreadable_.assign(bytes_.size() / SectorBytes, false);
    for (uint32_t sector : raw.unreadable) {
        uint64_t start = uint64_t(sector) * raw.sector_bytes / SectorBytes;
        uint64_t end = (uint64_t(sector) + 1) * raw.sector_bytes / SectorBytes;
        for (uint64_t at = start; at < end && at < unreadable_.size(); ++at) unreadable_[at] = true;
    }
}

uint16_t ArchivedSectors::read(uint64_t first, uint32_t count, uint8_t* out) {
    if (first > sector_count() || count > sector_count() - first) return dos_error::SectorNotFound;
    for (uint64_t at = first; at < first + count; ++at)
        if (unreadable_[at]) return dos_error::ReadFault;
    std::memcpy(out, bytes_.data() + first * SectorBytes, size_t(count) * SectorBytes);
    return 0;
}

uint16_t ArchivedSectors::write(uint64_t, uint32_t, const uint8_t*) {
    return dos_error::WriteProtected;
}

std::string read_archived_diskette(const std::string& path, std::shared_ptr<SectorDevice>& device,
                                   DisketteFormat& format) {
    device.reset();
    format = DisketteFormat::Raw;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::vector<uint8_t> file;
    uint8_t start[SectorDevice::SectorBytes];
    ssize_t got = pread(fd, start, sizeof start, 0);
    struct stat info;
    if (got > 0 && may_be_archived_diskette(start, size_t(got)) && fstat(fd, &info) == 0 &&
        uint64_t(info.st_size) <= MaxArchivedBytes) {
        file.resize(size_t(info.st_size));
        size_t have = 0;
        while (have < file.size()) {
            ssize_t n = pread(fd, file.data() + have, file.size() - have, off_t(have));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int error = errno;
                close(fd);
                return std::strerror(error);
            }
            if (n == 0) break;
            have += size_t(n);
        }
        file.resize(have);
    }
    close(fd);
    if (file.empty()) return "";
    format = recognise_diskette_format(file);
    if (format == DisketteFormat::Raw) return "";
    RawSectors raw = convert_to_raw_sectors(file, format, MaxArchivedBytes);
    // A file in which libdsk finds no disk is no drive: the user is told which file.
    if (!raw.failure.empty()) return raw.failure;
    device = std::make_shared<ArchivedSectors>(std::move(raw));
    return "";
}

} // namespace pc
