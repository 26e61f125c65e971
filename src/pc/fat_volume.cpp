/*
 * Reads and changes a FAT12, FAT16 or FAT32 volume that lies on a range of a sector device.
 * Construction settles the layout; reading goes from a directory entry through chain() to clusters
 * and on to device sectors. Changes start with prepare_writing(), take clusters with allocate(),
 * which holds them in memory, collect FAT edits in pending_ with set_entry() and send them out
 * with flush_fat(). New data and chains reach the disk before the entry that names them, and old
 * chains are freed after it, so that a stop in between costs lost clusters at worst. free_, held_
 * and next_free_ are shared by the writing methods and must agree with the FAT.
 */
#include "pc/fat_volume.h"
#include "pc/little_endian.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pc/dos_errors.h"

namespace pc {

namespace {

constexpr uint32_t EntryBytes = 32;
constexpr uint8_t EndOfDirectory = 0x00;
constexpr uint8_t DeletedEntry = 0xE5;
constexpr uint8_t KanjiE5 = 0x05; // a name that really begins with E5h
// The most clusters a FAT12 and a FAT16 volume have, and the largest FAT32 cluster number.
constexpr uint32_t Fat12MaxClusters = 4084;
constexpr uint32_t Fat16MaxClusters = 65524;
constexpr uint32_t Fat32MaxClusters = 0x0FFFFFF5;
// FAT values as this file handles them, the same for all three widths.
constexpr uint32_t BadCluster = 0x0FFFFFF7;
// Written to narrower FATs as well: set_entry() cuts it to the entry's width, which gives FFFh on
// FAT12 and FFFFh on FAT16.
constexpr uint32_t EndOfChain = 0x0FFFFFFF;

bool power_of_two(uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// The diskettes of the PC, as DOS knew them by size and media byte.
struct StandardFormat {
    uint32_t image_bytes;
    uint8_t media;
    uint8_t cluster_sectors;
    uint16_t root_entries;
    uint16_t fat_sectors;
};
constexpr StandardFormat StandardFormats[] = {
    {163840, 0xFE, 1, 64, 1},   // 160 KB, single-sided, 8 sectors a track
    {184320, 0xFC, 1, 64, 2},   // 180 KB, single-sided, 9 sectors
    {327680, 0xFF, 2, 112, 1},  // 320 KB, double-sided, 8 sectors
    {368640, 0xFD, 2, 112, 2},  // 360 KB, double-sided, 9 sectors
    {737280, 0xF9, 2, 112, 3},  // 720 KB
    {1228800, 0xF9, 1, 224, 7}, // 1.2 MB
    {1474560, 0xF0, 1, 224, 9}, // 1.44 MB
    {2949120, 0xF0, 2, 240, 9}, // 2.88 MB
};

// What DOS could hold as a name part: no control bytes and none of the characters that
// separate or match names.
bool holdable(std::string_view part) {
    for (char c : part) {
        // Names may hold bytes from 80h up; as signed chars they would compare below 0x20 and be
        // refused.
        auto b = uint8_t(c);
        if (b < 0x20 || std::string_view("\"*+,./:;<=>?[\\]| ").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// Blanks at the front or inside are kept on purpose of the test that follows: holdable() refuses
// them, so "A B" is no name while "AB" padded with blanks is.
std::string trimmed(const uint8_t* p, size_t width) {
    size_t length = width;
    while (length > 0 && p[length - 1] == ' ') --length;
    std::string text(reinterpret_cast<const char*>(p), length);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The entry's name, or the empty text when it is none DOS could hold.
std::string entry_name(const uint8_t* entry) {
    std::string base = trimmed(entry, 8);
    std::string extension = trimmed(entry + 8, 3);
    if (extension.empty() && (base == "." || base == "..")) return base;
    // Undone before the holdable() test, to which 05h is a control byte. put_entry_name() makes
    // the opposite change.
    if (!base.empty() && uint8_t(base[0]) == KanjiE5) base[0] = char(DeletedEntry);
    if (base.empty() || !holdable(base) || !holdable(extension)) return "";
    return extension.empty() ? base : base + "." + extension;
}

// The eleven bytes a DOS name ("FONT.FNT") takes in an entry, blank padded and upper case.
void put_entry_name(uint8_t* entry, const std::string& name) {
    std::memset(entry, ' ', 11);
    // The dots of "." and ".." are the name itself, not the start of an extension.
    size_t dot = (name == "." || name == "..") ? std::string::npos : name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Longer parts are cut: "README.TEXT" is stored as README, two blanks and TEX.
    for (size_t i = 0; i < base.size() && i < 8; ++i) entry[i] = uint8_t(base[i]);
    for (size_t i = 0; i < extension.size() && i < 3; ++i) entry[8 + i] = uint8_t(extension[i]);
    for (size_t i = 0; i < 11; ++i)
        if (entry[i] >= 'a' && entry[i] <= 'z') entry[i] = uint8_t(entry[i] - 'a' + 'A');
    // E5h in the first byte would mark the slot as deleted, so the stored form is 05h.
    if (entry[0] == DeletedEntry) entry[0] = KanjiE5;
}

// A replacement keeps the old name's spelling: its 11 bytes, and the flags with which other
// systems (mtools, Linux, Windows) mark a short name's base or extension as lower case
// ("readme.txt" with no long name).
void keep_spelling(uint8_t* moved, const uint8_t* replaced) {
    constexpr uint8_t LowerCaseFlags = 0x18;
    std::memcpy(moved, replaced, 11);
    // The two flag bits come from the replaced entry, the other bits of byte 12 stay those of the
    // moving one.
    moved[12] = uint8_t((moved[12] & ~LowerCaseFlags) | (replaced[12] & LowerCaseFlags));
}

} // namespace

// `first` and `count` are in device sectors and bound the volume on the device; the sector numbers
// used inside count from `first`. A failure does not throw but leaves UnknownMedia in status_,
// which the other operations test.
FatVolume::FatVolume(std::shared_ptr<SectorDevice> device, uint64_t first, uint64_t count)
    : device_(std::move(device)), first_(first), count_(count) {
    std::vector<uint8_t> boot(SectorDevice::SectorBytes);
    if (count_ == 0 || device_->read(first_, 1, boot.data()) != 0) {
        status_ = dos_error::UnknownMedia;
        return;
    }
    if (!take_parameter_block(boot.data()) && !take_standard_format(boot.data()))
        status_ = dos_error::UnknownMedia;
}

FatVolume::FatVolume(std::shared_ptr<SectorDevice> device)
    : FatVolume(device, 0, device->sector_count()) {}

FatVolume::FatVolume(std::vector<uint8_t> bytes)
    : FatVolume(std::make_shared<MemorySectors>(std::move(bytes), false)) {}

FatVolume::~FatVolume() = default;

bool FatVolume::writable() const {
    return status_ == 0 && device_->writable();
}

// The fields are checked against each other before the members are set. A block that fails leaves
// the disk to take_standard_format().
bool FatVolume::take_parameter_block(const uint8_t* boot) {
    uint32_t sector = word_at(boot + 11);
    uint32_t per_cluster = boot[13];
    uint32_t reserved = word_at(boot + 14);
    uint32_t fats = boot[16];
    uint32_t root_entries = word_at(boot + 17);
    uint32_t total = word_at(boot + 19) ? word_at(boot + 19) : long_at(boot + 32);
    // The 16-bit FAT size at offset 22 counts when it is set; FAT32 leaves it zero and uses the
    // 32-bit one at offset 36.
    uint32_t fat_sectors = word_at(boot + 22) ? word_at(boot + 22) : long_at(boot + 36);
    if (sector < 512 || sector > 4096 || !power_of_two(sector) || !power_of_two(per_cluster))
        return false;
    if (reserved == 0 || fats == 0 || fat_sectors == 0 || total == 0) return false;
    uint64_t root_sectors = (uint64_t(root_entries) * EntryBytes + sector - 1) / sector;
    // Reserved sectors, the FAT copies and the fixed root lie before the data. With a FAT32
    // root_entries is zero, so root_sectors adds nothing.
    uint64_t data_sector = reserved + uint64_t(fats) * fat_sectors + root_sectors;
    if (data_sector >= total) return false;
    uint64_t clusters = (total - data_sector) / per_cluster;
    if (clusters == 0) return false;
    // The number of clusters alone decides the width: 4084 is still FAT12, 4085 is FAT16, and
    // 65525 is FAT32.
    Kind kind = clusters <= Fat12MaxClusters   ? Kind::Fat12
                : clusters <= Fat16MaxClusters ? Kind::Fat16
                                               : Kind::Fat32;
    // FAT12 and FAT16 have a fixed root; FAT32 has its root in a chain of clusters.
    if ((kind == Kind::Fat32) != (root_entries == 0)) return false;
    // A FAT32 with a 16-bit FAT size contradicts itself, and the FAT32 fields read from offset 44
    // on could not be relied on.
    if (kind == Kind::Fat32 && word_at(boot + 22) != 0) return false;
    sector_bytes_ = sector;
    device_per_sector_ = sector / SectorDevice::SectorBytes;
    cluster_sectors_ = per_cluster;
    cluster_bytes_ = sector * per_cluster;
    fats_ = fats;
    fat_start_ = reserved;
    fat_sectors_ = fat_sectors;
    root_start_ = reserved + uint64_t(fats) * fat_sectors;
    root_entries_ = root_entries;
    data_start_ = data_sector;
    kind_ = kind;
    // A FAT too small for the clusters leaves the ones it cannot describe unused.
    uint64_t fat_bytes = uint64_t(fat_sectors) * sector;
    // Entries take one and a half, two or four bytes. Entries 0 and 1 belong to no cluster, hence
    // the 2 taken off below.
    uint64_t described = kind == Kind::Fat12   ? fat_bytes * 2 / 3
                         : kind == Kind::Fat16 ? fat_bytes / 2
                                               : fat_bytes / 4;
    // Cluster numbers run to clusters_ + 1, so the FAT32 cap of Fat32MaxClusters - 1 keeps the
    // highest number at 0FFFFFF5h, below the bad mark.
    clusters_ = uint32_t(std::min<uint64_t>(
        {clusters, described > 2 ? described - 2 : 0, uint64_t(Fat32MaxClusters) - 1}));
    // A parameter block may claim more than the disk holds: clusters beyond the disk's end
    // are "beyond the disk", and nothing is kept for them. (A disk cut short before its
    // first cluster keeps one, so that its damage shows where it is read.)
    uint64_t held_sectors = count_ / device_per_sector_;
    // A block that claims 2880 sectors with data from sector 33, on a disk holding 1440, keeps
    // 1407 one-sector clusters.
    uint64_t fit = held_sectors > data_sector ? (held_sectors - data_sector) / per_cluster : 0;
    if (fit < clusters_) clusters_ = uint32_t(std::max<uint64_t>(fit, 1));
    if (kind == Kind::Fat32) {
        root_cluster_ = long_at(boot + 44);
        uint32_t fsinfo = word_at(boot + 48);
        // The sector is accepted only inside the reserved area, since write_fsinfo() writes to it;
        // otherwise fsinfo_sector_ stays as it was.
        if (fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < reserved) fsinfo_sector_ = fsinfo;
    }
    return clusters_ > 0;
}

// Tried when the boot sector gives no layout. These formats have one reserved sector, so the media
// byte is the first byte of the volume's second sector, and the size must match to the byte.
bool FatVolume::take_standard_format(const uint8_t* /*boot*/) {
    uint64_t bytes = count_ * SectorDevice::SectorBytes;
    std::vector<uint8_t> fat(SectorDevice::SectorBytes);
    if (count_ < 2 || device_->read(first_ + 1, 1, fat.data()) != 0) return false;
    for (const StandardFormat& f : StandardFormats) {
        if (bytes != f.image_bytes || fat[0] != f.media) continue;
        sector_bytes_ = 512;
        device_per_sector_ = 1;
        cluster_sectors_ = f.cluster_sectors;
        cluster_bytes_ = 512u * f.cluster_sectors;
        fats_ = 2;
        fat_start_ = 1;
        fat_sectors_ = f.fat_sectors;
        root_start_ = fat_start_ + 2u * f.fat_sectors;
        root_entries_ = f.root_entries;
        data_start_ = root_start_ + f.root_entries * EntryBytes / 512;
        // The 360 KB format has 720 sectors and data from sector 1 + 2 * 2 + 7 = 12, which gives
        // 708 / 2 = 354 clusters.
        clusters_ = uint32_t((f.image_bytes / 512 - data_start_) / f.cluster_sectors);
        kind_ = Kind::Fat12;
        return true;
    }
    return false;
}

// `sector` counts in the volume's own sector size. With 2048-byte sectors device_per_sector_ is 4,
// and sector 3 is device sectors 12 to 15 of the volume. The bound is the volume's end, which may
// come before the device's.
uint16_t FatVolume::read_sector(uint64_t sector, uint8_t* out) {
    uint64_t at = sector * device_per_sector_;
    if (at + device_per_sector_ > count_) return dos_error::SectorNotFound;
    return device_->read(first_ + at, device_per_sector_, out);
}

uint16_t FatVolume::write_sector(uint64_t sector, const uint8_t* in) {
    uint64_t at = sector * device_per_sector_;
    if (at + device_per_sector_ > count_) return dos_error::SectorNotFound;
    return device_->write(first_ + at, device_per_sector_, in);
}

// Reads any byte range by fetching the device sectors around it. With 512-byte sectors, 100 bytes
// at offset 700 lie in sector 1, from byte 188.
uint16_t FatVolume::read_bytes(uint64_t offset, uint32_t bytes, uint8_t* out) {
    uint64_t device_first = offset / SectorDevice::SectorBytes;
    uint64_t device_end =
        (offset + bytes + SectorDevice::SectorBytes - 1) / SectorDevice::SectorBytes;
    if (device_end > count_) return dos_error::SectorNotFound;
    uint32_t within = uint32_t(offset % SectorDevice::SectorBytes);
    // A range of whole sectors goes straight into `out`, without the copy.
    if (within == 0 && bytes % SectorDevice::SectorBytes == 0)
        return device_->read(first_ + device_first, uint32_t(device_end - device_first), out);
    std::vector<uint8_t> span((device_end - device_first) * SectorDevice::SectorBytes);
    if (uint16_t error =
            device_->read(first_ + device_first, uint32_t(device_end - device_first), span.data()))
        return error;
    std::memcpy(out, span.data() + within, bytes);
    return 0;
}

// Precondition: `cluster` is at least 2, as the subtraction would wrap below that. The numbers
// that chain() and allocate() give out run from 2 to clusters_ + 1.
uint64_t FatVolume::cluster_sector(uint32_t cluster) const {
    return data_start_ + uint64_t(cluster - 2) * cluster_sectors_;
}

// Describes where an entry and the FATs lie, as byte positions from device_byte(), and the width
// of a FAT entry in bits. `clusters` is one more than the highest cluster number, and an fsinfo of
// 0 means that there is no such sector.
ImageScratch FatVolume::scratch_of(const FatEntry& entry, int fd) const {
    ImageScratch f;
    f.fd = fd;
    f.entry = device_byte(entry.location);
    f.fat = device_byte(fat_start_ * sector_bytes_);
    f.fat_bytes = fat_sectors_ * sector_bytes_;
    f.fats = fats_;
    f.width = kind_ == Kind::Fat12 ? 12 : kind_ == Kind::Fat16 ? 16 : 32;
    f.clusters = clusters_ + 2;
    f.fsinfo = fsinfo_sector_ ? device_byte(fsinfo_sector_ * sector_bytes_) : 0;
    return f;
}

// The end mark as an entry of this volume's width stores it, unlike EndOfChain, which is the form
// shared by the three widths.
uint32_t FatVolume::end_mark() const {
    return kind_ == Kind::Fat12 ? 0xFFF : kind_ == Kind::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

// Gives the entry as stored, cut to its width. It is put together byte by byte because a FAT12
// entry can cross a sector: cluster 341 starts at byte 511 and ends in the next sector. An entry
// beyond the FAT's size is an error, not a read into the next copy.
uint16_t FatVolume::fat_entry(uint32_t cluster, uint32_t& value, int copy) {
    uint64_t at = kind_ == Kind::Fat12   ? uint64_t(cluster) * 3 / 2
                  : kind_ == Kind::Fat16 ? uint64_t(cluster) * 2
                                         : uint64_t(cluster) * 4;
    uint32_t width = kind_ == Kind::Fat32 ? 4 : 2;
    if (at + width > fat_sectors_ * sector_bytes_) return dos_error::SectorNotFound;
    uint8_t bytes[4];
    for (uint32_t i = 0; i < width; ++i) {
        uint64_t byte = at + i;
        uint64_t index = byte / sector_bytes_;
        const std::vector<uint8_t>* sector = nullptr;
        // Changes not yet flushed are seen in the first copy; a question about another copy is
        // answered from the disk.
        if (copy == 0)
            for (const PendingSector& p : pending_)
                if (p.sector == index) sector = &p.bytes;
        if (!sector) {
            int64_t wanted = int64_t(fat_start_ + copy * fat_sectors_ + index);
            if (read_fat_sector_ != wanted) {
                read_fat_bytes_.resize(sector_bytes_);
                // Forgotten before the read, so that a failed read does not leave the buffer
                // passing for the sector it held before.
                read_fat_sector_ = -1;
                if (uint16_t error = read_sector(uint64_t(wanted), read_fat_bytes_.data()))
                    return error;
                read_fat_sector_ = wanted;
            }
            sector = &read_fat_bytes_;
        }
        // The byte is taken out at once, because the next turn may load another sector into the
        // same buffer.
        bytes[i] = (*sector)[byte % sector_bytes_];
    }
    if (kind_ == Kind::Fat12) {
        uint32_t pair = word_at(bytes);
        value = (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
    } else if (kind_ == Kind::Fat16) {
        value = word_at(bytes);
    } else {
        value = long_at(bytes) & 0x0FFFFFFF;
    }
    return 0;
}

// Calls `each` with every data cluster from 2 up and its entry in the given copy, in rising order.
// The values are as stored, without the widening of next_cluster(). On an error, the calls made so
// far have already had their effect.
uint16_t FatVolume::scan_fat(int copy, const std::function<void(uint32_t, uint32_t)>& each) {
    // The sectors come from the disk, so changes waiting in pending_ would be missed.
    if (!pending_.empty()) return dos_error::InvalidFunction; // only between changes
    uint64_t last = uint64_t(clusters_) + 1;
    uint64_t fat = fat_start_ + uint64_t(copy) * fat_sectors_;
    if (kind_ == Kind::Fat12) {
        // Entries straddle sectors: the whole FAT at once (at most 6 KB).
        uint64_t bytes = (last + 1) * 3 / 2 + 1;
        uint64_t sectors =
            std::min<uint64_t>((bytes + sector_bytes_ - 1) / sector_bytes_, fat_sectors_);
        // Two spare bytes let word_at() read a full pair at the table's end.
        std::vector<uint8_t> table(sectors * sector_bytes_ + 2);
        for (uint64_t s = 0; s < sectors; ++s)
            if (uint16_t error = read_sector(fat + s, table.data() + s * sector_bytes_))
                return error;
        for (uint32_t cluster = 2; cluster <= last; ++cluster) {
            uint32_t pair = word_at(table.data() + cluster * 3 / 2);
            each(cluster, (cluster & 1) ? pair >> 4 : pair & 0x0FFF);
        }
        return 0;
    }
    uint32_t width = kind_ == Kind::Fat16 ? 2 : 4;
    uint32_t per_sector = sector_bytes_ / width;
    constexpr uint64_t Piece = 32; // sectors read at a time
    std::vector<uint8_t> piece(Piece * sector_bytes_);
    // With 512-byte sectors a FAT16 piece covers 8192 entries. For a last cluster of 10000 the
    // pieces start at sectors 0 and 32; sector 64 would begin with entry 16384.
    for (uint64_t s = 0; s * per_sector <= last && s < fat_sectors_; s += Piece) {
        uint64_t count = std::min<uint64_t>(Piece, fat_sectors_ - s);
        for (uint64_t i = 0; i < count; ++i)
            if (uint16_t error = read_sector(fat + s + i, piece.data() + i * sector_bytes_))
                return error;
        for (uint64_t i = 0; i < count * per_sector; ++i) {
            uint64_t cluster = s * per_sector + i;
            if (cluster < 2) continue;
            if (cluster > last) break;
            const uint8_t* p = piece.data() + i * width;
            each(uint32_t(cluster), width == 2 ? word_at(p) : long_at(p) & 0x0FFFFFFF);
        }
    }
    return 0;
}

// Widens the special marks so that chain() can compare one set of values: FF8h of a FAT12 and
// FFF8h of a FAT16 both become 0FFFFFF8h. Ordinary numbers pass unchanged.
uint16_t FatVolume::next_cluster(uint32_t cluster, uint32_t& next) {
    if (uint16_t error = fat_entry(cluster, next)) return error;
    // Bad and end marks as FAT32 writes them.
    if (kind_ == Kind::Fat12 && next >= 0xFF7) next |= 0x0FFFF000;
    if (kind_ == Kind::Fat16 && next >= 0xFFF7) next |= 0x0FFF0000;
    return 0;
}

// Collects up to `limit` clusters. On an error `clusters` still holds the sound part from the
// start, which open() and free_chain() use. `ends_anywhere` accepts an end mark before the limit,
// for chains whose length is not known beforehand.
uint16_t FatVolume::chain(uint32_t first, size_t limit, std::vector<uint32_t>& clusters,
                          bool ends_anywhere) {
    clusters.clear();
    uint32_t cluster = first;
    uint16_t error = 0;
    while (clusters.size() < limit) {
        if (cluster < 2) {
            error = dos_error::ReadFault; // free or reserved: the chain is broken
            break;
        }
        if (cluster >= BadCluster) {
            // A bad cluster, or the end of the chain before the size is reached.
            if (cluster == BadCluster || !ends_anywhere) error = dos_error::ReadFault;
            break;
        }
        if (cluster > clusters_ + 1) {
            error = dos_error::SectorNotFound; // beyond the disk
            break;
        }
        // With more clusters collected than the volume has, one must have come twice. This bounds
        // the loop even when the limit is SIZE_MAX.
        if (clusters.size() > clusters_) {
            error = dos_error::ReadFault; // longer than the disk: it runs in a circle
            break;
        }
        clusters.push_back(cluster);
        if (clusters.size() == limit) break;
        if ((error = next_cluster(cluster, cluster))) break;
    }
    // A chain that comes back to a cluster it passed runs in a circle: it is sound up to there.
    std::vector<uint32_t> sorted = clusters;
    // Sorting a copy finds a repeat without a table for the whole volume; the table is built only
    // when there is one. A chain 5, 6, 7, 6 is then cut to 5, 6, 7, and the loop below must stop
    // because a repeat is known to exist.
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        std::vector<bool> seen(size_t(clusters_) + 2);
        size_t sound = 0;
        while (!seen[clusters[sound]]) seen[clusters[sound++]] = true;
        clusters.resize(sound);
        error = dos_error::ReadFault;
    }
    return error;
}

// The chain is followed once, here. A damaged one does not fail the open: the clusters found stay
// readable and `broken` keeps the error for reads past them. An empty file's first cluster is not
// looked at.
FatFile FatVolume::open(const FatEntry& file) {
    FatFile opened;
    opened.entry = file;
    opened.broken = status_;
    if (status_ || file.size == 0) return opened;
    // The sum is made in 64 bits, as a size near 4 GB plus a cluster would overflow 32.
    size_t wanted = size_t((uint64_t(file.size) + cluster_bytes_ - 1) / cluster_bytes_);
    opened.broken = chain(file.first_cluster, wanted, opened.clusters, false);
    return opened;
}

// Splits the range at cluster borders. With clusters of 1024, 1000 bytes from offset 1500 are 548
// from the second cluster and 452 from the third.
uint16_t FatVolume::read(const FatFile& file, uint32_t offset, uint8_t* out, uint32_t count) {
    if (status_) return status_;
    uint64_t at = offset, end = uint64_t(offset) + count;
    while (at < end) {
        uint64_t index = at / cluster_bytes_;
        if (index >= file.clusters.size())
            return file.broken ? file.broken : uint16_t(dos_error::ReadFault);
        uint64_t within = at % cluster_bytes_;
        uint64_t piece = std::min<uint64_t>(cluster_bytes_ - within, end - at);
        uint64_t source = cluster_sector(file.clusters[index]) * sector_bytes_ + within;
        if (uint16_t error = read_bytes(source, uint32_t(piece), out + (at - offset))) return error;
        at += piece;
    }
    return 0;
}

// The directory's sectors in chain order. Directory 0 stands for the root: a fixed area on FAT12
// and FAT16, a chain from root_cluster_ on FAT32. With an error, `sectors` still holds those of
// the sound part.
uint16_t FatVolume::directory_sectors(uint32_t directory, std::vector<uint64_t>& sectors) {
    sectors.clear();
    if (directory == 0 && kind_ != Kind::Fat32) {
        uint64_t count = (uint64_t(root_entries_) * EntryBytes + sector_bytes_ - 1) / sector_bytes_;
        for (uint64_t i = 0; i < count; ++i) sectors.push_back(root_start_ + i);
        return 0;
    }
    std::vector<uint32_t> clusters;
    uint16_t error = chain(directory == 0 ? root_cluster_ : directory, SIZE_MAX, clusters, true);
    for (uint32_t cluster : clusters)
        for (uint32_t i = 0; i < cluster_sectors_; ++i)
            sectors.push_back(cluster_sector(cluster) + i);
    return error;
}

// Appends the nameable entries and sets `ended` at the end mark, on which the caller must stop. An
// entry also takes its byte position in the volume and its directory's cluster, by which later
// changes find it again.
uint16_t FatVolume::list_sectors(uint64_t first, uint64_t count, uint32_t directory,
                                 std::vector<FatEntry>& entries, bool& ended) {
    std::vector<uint8_t> sector(sector_bytes_);
    for (uint64_t s = first; s < first + count; ++s) {
        if (uint16_t error = read_sector(s, sector.data())) return error;
        for (uint32_t at = 0; at + EntryBytes <= sector_bytes_; at += EntryBytes) {
            const uint8_t* entry = sector.data() + at;
            if (entry[0] == EndOfDirectory) {
                ended = true;
                return 0;
            }
            uint8_t attribute = entry[11];
            if (entry[0] == DeletedEntry || (attribute & 0x3F) == dos_attribute::LongName ||
                (attribute & dos_attribute::Volume))
                continue;
            std::string name = entry_name(entry);
            if (name.empty()) continue;
            bool is_directory = (attribute & dos_attribute::Directory) != 0;
            uint32_t cluster = word_at(entry + 26);
            // The upper half of the number is taken on FAT32 only; on the narrower kinds these two
            // bytes do not belong to it.
            if (kind_ == Kind::Fat32) cluster |= uint32_t(word_at(entry + 20)) << 16;
            entries.push_back({name, attribute, word_at(entry + 22), word_at(entry + 24),
                               is_directory ? 0 : long_at(entry + 28), cluster,
                               s * sector_bytes_ + at, directory});
        }
    }
    return 0;
}

uint16_t FatVolume::list(const FatEntry* directory, std::vector<FatEntry>& entries) {
    entries.clear();
    if (status_) return status_;
    uint32_t cluster = 0;
    // ".." in a directory of the root holds cluster 0: it names the root.
    if (directory && !(directory->first_cluster == 0 && directory->name == "..")) {
        if (!directory->directory()) return dos_error::PathNotFound;
        // Cluster 0 means the root to directory_sectors(), so a subdirectory without a cluster
        // would show the root's entries under its name.
        if (directory->first_cluster == 0) return dos_error::ReadFault;
        cluster = directory->first_cluster;
    }
    std::vector<uint64_t> sectors;
    if (uint16_t error = directory_sectors(cluster, sectors)) return error;
    bool ended = false;
    for (uint64_t s : sectors) {
        if (uint16_t error = list_sectors(s, 1, cluster, entries, ended)) return error;
        if (ended) return 0;
    }
    return 0;
}

// --- Writing ---

uint16_t FatVolume::prepare_writing() {
    // Has to come first in every change, as allocate(), release() and set_entry() work on the
    // counts set up here. Later calls return early and leave the counts alone.
    if (status_) return status_;
    if (!device_->writable()) return dos_error::WriteProtected;
    if (prepared_) return 0;
    // The free clusters, counted once from the FAT itself.
    uint32_t free = 0;
    // A count from the FAT does not depend on the FSInfo sector being right. From here on
    // set_entry() keeps it up to date.
    if (uint16_t error = scan_fat(0, [&](uint32_t, uint32_t value) { free += value == 0; }))
        return error;
    free_ = free;
    // Indexed by cluster number, hence the two places more than there are clusters.
    held_.assign(size_t(clusters_) + 2, false);
    held_count_ = 0;
    next_free_ = 2;
    prepared_ = true;
    return 0;
}

// Clusters held for files being written still count as free, since their FAT entries are zero
// until a commit.
uint32_t FatVolume::free_clusters() {
    if (!prepared_) {
        uint32_t count = 0;
        scan_fat(0, [&](uint32_t, uint32_t value) { count += value == 0; });
        return count;
    }
    return free_;
}

// Finds a free cluster, from `near` on when that is a data cluster, and holds it in memory; the
// FAT is not changed. Without the hold a second call could give out the same cluster, as its entry
// still reads zero.
uint16_t FatVolume::allocate(uint32_t near, uint32_t& cluster) {
    // free_ includes the held clusters, so the disk is full as soon as the two counts meet,
    // without a search.
    if (free_ <= held_count_) return dos_error::AccessDenied; // the disk is full
    uint32_t start = near >= 2 && near < clusters_ + 2 ? near : next_free_;
    for (uint32_t step = 0; step < clusters_; ++step) {
        // The search wraps once around the data area. With 10 clusters, numbered 2 to 11, a start
        // at 9 tries 9, 10, 11, 2 and so on to 8.
        uint32_t candidate = 2 + (start - 2 + step) % clusters_;
        if (held_[candidate]) continue;
        uint32_t value;
        if (uint16_t error = fat_entry(candidate, value)) return error;
        if (value != 0) continue;
        held_[candidate] = true;
        ++held_count_;
        cluster = candidate;
        next_free_ = candidate + 1 < clusters_ + 2 ? candidate + 1 : 2;
        return 0;
    }
    return dos_error::AccessDenied;
}

// Drops the hold only. After set_entry() has given the cluster a value it stays in use; if its
// entry is still zero it can be given out again. A cluster not held is ignored, so a second
// release does not upset the count.
void FatVolume::release(uint32_t cluster) {
    if (cluster < held_.size() && held_[cluster]) {
        held_[cluster] = false;
        --held_count_;
    }
}

// Changes one entry in pending_ and the free count with it; nothing reaches the disk before
// flush_fat(). fat_entry() sees the pending value, so setting the same cluster twice counts it
// once.
uint16_t FatVolume::set_entry(uint32_t cluster, uint32_t value) {
    uint32_t old;
    if (uint16_t error = fat_entry(cluster, old)) return error;
    if (old == 0 && value != 0) --free_;
    if (old != 0 && value == 0) ++free_;
    uint64_t at = kind_ == Kind::Fat12   ? uint64_t(cluster) * 3 / 2
                  : kind_ == Kind::Fat16 ? uint64_t(cluster) * 2
                                         : uint64_t(cluster) * 4;
    uint32_t width = kind_ == Kind::Fat32 ? 4 : 2;
    // The bytes as they stand, then the entry's bits put into them.
    uint8_t bytes[4] = {};
    // Finds the FAT sector of a byte among the pending ones, or loads it from the first copy. A
    // pointer from here holds until the next call, as push_back may move the elements; that is why
    // each byte asks anew.
    auto byte_sector = [&](uint64_t byte) -> PendingSector* {
        uint64_t index = byte / sector_bytes_;
        for (PendingSector& p : pending_)
            if (p.sector == index) return &p;
        PendingSector p{index, std::vector<uint8_t>(sector_bytes_)};
        if (read_sector(fat_start_ + index, p.bytes.data()) != 0) return nullptr;
        pending_.push_back(std::move(p));
        return &pending_.back();
    };
    for (uint32_t i = 0; i < width; ++i) {
        PendingSector* p = byte_sector(at + i);
        if (!p) return dos_error::SectorNotFound;
        bytes[i] = p->bytes[(at + i) % sector_bytes_];
    }
    if (kind_ == Kind::Fat12) {
        // Two entries share the middle byte. For cluster 5 the pair is bytes 7 and 8, and its low
        // four bits are the top of cluster 4's entry, which must survive; for an even cluster the
        // high four bits are the neighbour's.
        uint32_t pair = word_at(bytes);
        pair = (cluster & 1) ? (pair & 0x000F) | (value & 0xFFF) << 4
                             : (pair & 0xF000) | (value & 0xFFF);
        put_word(bytes, pair);
    } else if (kind_ == Kind::Fat16) {
        put_word(bytes, value & 0xFFFF);
    } else {
        // The top four bits of a FAT32 entry are not part of the cluster number and keep their
        // value.
        put_long(bytes, (long_at(bytes) & 0xF0000000) | (value & 0x0FFFFFFF));
    }
    // The first loop has loaded these sectors, so the lookup finds them in pending_ and cannot
    // give null here.
    for (uint32_t i = 0; i < width; ++i)
        byte_sector(at + i)->bytes[(at + i) % sector_bytes_] = bytes[i];
    return 0;
}

// Writes the pending sectors to the first FAT copy, then to the others, and then brings the FSInfo
// sector up to date. An error stops it, so the first copy is the newest one.
uint16_t FatVolume::flush_fat() {
    uint16_t error = 0;
    // The cached sector may be one of those about to change.
    read_fat_sector_ = -1;
    // The changes of one step go from one sound state to the next in any order; neighbouring
    // sectors go in one write, so that a FAT12 entry across two sectors is written whole.
    std::sort(pending_.begin(), pending_.end(),
              [](const PendingSector& a, const PendingSector& b) { return a.sector < b.sector; });
    std::vector<uint8_t> run;
    for (uint32_t copy = 0; copy < fats_ && !error; ++copy) {
        for (size_t i = 0; i < pending_.size() && !error;) {
            size_t end = i + 1;
            // Pending sectors 3, 4 and 7 make two runs, 3 to 4 and 7. This depends on the sort
            // above.
            while (end < pending_.size() && pending_[end].sector == pending_[end - 1].sector + 1)
                ++end;
            run.clear();
            for (size_t k = i; k < end; ++k)
                run.insert(run.end(), pending_[k].bytes.begin(), pending_[k].bytes.end());
            uint64_t first = fat_start_ + copy * fat_sectors_ + pending_[i].sector;
            if (first * device_per_sector_ + (end - i) * device_per_sector_ > count_)
                error = dos_error::SectorNotFound;
            else
                error = device_->write(first_ + first * device_per_sector_,
                                       uint32_t((end - i) * device_per_sector_), run.data());
            i = end;
        }
    }
    // Emptied after an error as well, so that a failed step's sectors are not written by a later
    // flush.
    pending_.clear();
    if (error) return error;
    return write_fsinfo();
}

// Stores the free count and the place to search next. The two marks are tested before writing,
// because the parameter block may point to a sector that is something else.
uint16_t FatVolume::write_fsinfo() {
    if (!fsinfo_sector_) return 0;
    std::vector<uint8_t> sector(sector_bytes_);
    if (uint16_t error = read_sector(fsinfo_sector_, sector.data())) return error;
    if (long_at(sector.data()) != 0x41615252 || long_at(sector.data() + 484) != 0x61417272)
        return 0; // no FSInfo sector after all: nothing to keep right
    // Spares the write when both values already stand there, which lets free_chain() call this a
    // second time at little cost.
    if (long_at(sector.data() + 488) == free_ && long_at(sector.data() + 492) == next_free_)
        return 0;
    put_long(sector.data() + 488, free_);
    put_long(sector.data() + 492, next_free_);
    return write_sector(fsinfo_sector_, sector.data());
}

// The count as the disk states it, not checked against the FAT. FFFFFFFFh means that the count is
// unknown and gives false, like a sector that is absent, unreadable or without its marks.
bool FatVolume::fsinfo_free(uint32_t& count) {
    if (!fsinfo_sector_) return false;
    std::vector<uint8_t> sector(sector_bytes_);
    if (read_sector(fsinfo_sector_, sector.data()) != 0) return false;
    if (long_at(sector.data()) != 0x41615252 || long_at(sector.data() + 484) != 0x61417272)
        return false;
    count = long_at(sector.data() + 488);
    return count != 0xFFFFFFFF;
}

// Entries are smaller than a sector, so the sector is read, patched and written back, which keeps
// the neighbouring entries.
uint16_t FatVolume::write_entry_bytes(uint64_t location, const uint8_t* bytes32) {
    std::vector<uint8_t> sector(sector_bytes_);
    uint64_t index = location / sector_bytes_;
    if (uint16_t error = read_sector(index, sector.data())) return error;
    std::memcpy(sector.data() + location % sector_bytes_, bytes32, EntryBytes);
    return write_sector(index, sector.data());
}

// Gives the position of the first slot that is deleted or unused, and adds a cluster to the
// directory when there is none. The slot is not reserved: the caller has to fill it before the
// next search.
uint16_t FatVolume::find_slot(uint32_t directory, uint64_t& location) {
    std::vector<uint64_t> sectors;
    if (uint16_t error = directory_sectors(directory, sectors)) return error;
    std::vector<uint8_t> sector(sector_bytes_);
    for (uint64_t s : sectors) {
        if (uint16_t error = read_sector(s, sector.data())) return error;
        for (uint32_t at = 0; at + EntryBytes <= sector_bytes_; at += EntryBytes) {
            if (sector[at] == EndOfDirectory || sector[at] == DeletedEntry) {
                location = s * sector_bytes_ + at;
                return 0;
            }
        }
    }
    // A full root of fixed size cannot grow: DOS answers "access denied".
    if (directory == 0 && kind_ != Kind::Fat32) return dos_error::AccessDenied;
    std::vector<uint32_t> clusters;
    uint32_t first = directory == 0 ? root_cluster_ : directory;
    if (uint16_t error = chain(first, SIZE_MAX, clusters, true)) return error;
    if (clusters.empty()) return dos_error::ReadFault;
    // The new cluster, blank, is written and marked as the end of a chain before the
    // directory's last cluster is linked to it: a kill in between leaves a lost cluster.
    uint32_t grown;
    // Asks for the cluster right behind the last one, to keep the directory together where
    // possible.
    if (uint16_t error = allocate(clusters.back() + 1, grown)) return error;
    // Zeros are needed, since a first byte of 00h is the end mark; old data there would be read as
    // entries.
    std::vector<uint8_t> blank(cluster_bytes_);
    uint16_t error = device_->write(first_ + cluster_sector(grown) * device_per_sector_,
                                    cluster_sectors_ * device_per_sector_, blank.data());
    if (!error && !(error = set_entry(grown, EndOfChain))) error = flush_fat();
    if (!error && !(error = set_entry(clusters.back(), grown))) error = flush_fat();
    // The hold goes in either case: after success the FAT entry itself keeps the cluster from
    // being given out.
    release(grown);
    if (error) return error;
    location = cluster_sector(grown) * sector_bytes_;
    return 0;
}

// Writes a new entry of size 0 and fills `made` from it. A null directory is the root. No search
// for the same name is made here, so a name already present would get a second entry. For a
// directory, `first_cluster` must already be marked used on the disk.
uint16_t FatVolume::create_entry(const FatEntry* directory, const std::string& name,
                                 uint8_t attribute, uint16_t time, uint16_t date, FatEntry& made,
                                 uint32_t first_cluster) {
    if (uint16_t error = prepare_writing()) return error;
    uint32_t parent = directory ? directory->first_cluster : 0;
    uint64_t location;
    if (uint16_t error = find_slot(parent, location)) return error;
    uint8_t entry[EntryBytes] = {};
    put_entry_name(entry, name);
    entry[11] = attribute;
    put_word(entry + 14, time); // created
    put_word(entry + 16, date);
    put_word(entry + 18, date); // last access
    put_word(entry + 22, time); // written
    put_word(entry + 24, date);
    // The cluster number is split: the high half at offset 20, the low half at 26. The high half
    // is zero on FAT12 and FAT16.
    put_word(entry + 20, first_cluster >> 16);
    put_word(entry + 26, first_cluster);
    if (uint16_t error = write_entry_bytes(location, entry)) return error;
    // The name is read back from the stored bytes, so it shows upper case and any cut to eight and
    // three characters.
    made = FatEntry{entry_name(entry), attribute, time, date, 0, first_cluster, location, parent};
    return 0;
}

// Touches nothing on the disk. With `truncate` the file starts without clusters, while the entry
// on the disk goes on naming the old chain until commit() replaces it.
FatFile FatVolume::open_for_writing(const FatEntry& file, bool truncate) {
    FatFile opened;
    if (truncate)
        opened.entry = file;
    else
        opened = open(file);
    opened.writing = true;
    // One flag for each cluster, kept in step with `clusters`. False means that the entry on the
    // disk still reaches the cluster, so its bytes must not be overwritten.
    opened.fresh.assign(opened.clusters.size(), false);
    if (truncate) {
        opened.entry.size = 0;
        opened.changed = true; // the old contents go at the close, even with nothing written
    }
    return opened;
}

// Puts the data into clusters the disk's entry does not name; entry and FAT are left to commit().
// A full disk is no error here: the call returns 0 with `written` below `count`, and the caller
// has to compare them.
uint16_t FatVolume::write(FatFile& file, uint32_t offset, const uint8_t* in, uint32_t count,
                          uint32_t& written) {
    written = 0;
    if (uint16_t error = prepare_writing()) return error;
    // commit() builds the new chain from file.clusters, which for a damaged file would hold only
    // the part that was found.
    if (file.broken) return file.broken;
    uint64_t end = uint64_t(offset) + count;
    // With clusters of 1024, 1000 bytes at offset 1500 end at 2500 and need 3 clusters.
    size_t needed = size_t((end + cluster_bytes_ - 1) / cluster_bytes_);
    size_t had = file.clusters.size();
    // New clusters for what lies beyond the chain; on a full disk, as many as there are.
    while (file.clusters.size() < needed) {
        uint32_t cluster;
        uint32_t near = file.clusters.empty() ? 0 : file.clusters.back() + 1;
        if (allocate(near, cluster) != 0) break;
        file.clusters.push_back(cluster);
        file.fresh.push_back(true);
    }
    // Cuts the write to the clusters there are; if the chain does not even reach `offset`, nothing
    // is written.
    uint64_t fits = std::min<uint64_t>(end, uint64_t(file.clusters.size()) * cluster_bytes_);
    if (fits <= offset) return 0;
    std::vector<uint8_t> buffer(cluster_bytes_);
    uint64_t at = offset;
    while (at < fits) {
        size_t index = size_t(at / cluster_bytes_);
        uint32_t within = uint32_t(at % cluster_bytes_);
        uint32_t piece = uint32_t(std::min<uint64_t>(cluster_bytes_ - within, fits - at));
        uint32_t cluster = file.clusters[index];
        // A cluster overwritten completely needs no read first. Otherwise its bytes around the
        // piece must come from the old cluster, from an earlier write, or be zeros when it is new
        // in this call.
        bool whole = within == 0 && piece == cluster_bytes_;
        bool blank = index >= had; // allocated by this call: nothing of it to keep
        if (!file.fresh[index]) {
            // A cluster the disk's entry still references: its bytes are copied to a new
            // cluster, which this file takes instead.
            uint32_t copy;
            if (allocate(cluster + 1, copy) != 0) break; // the disk is full: the write is short
            if (!whole) {
                if (uint16_t error = read_bytes(cluster_sector(cluster) * sector_bytes_,
                                                cluster_bytes_, buffer.data())) {
                    release(copy);
                    return error;
                }
            }
            file.clusters[index] = cluster = copy;
            file.fresh[index] = true;
            blank = false;
        } else if (!whole && !blank) {
            if (uint16_t error = read_bytes(cluster_sector(cluster) * sector_bytes_, cluster_bytes_,
                                            buffer.data()))
                return error;
        } else if (!whole) {
            std::fill(buffer.begin(), buffer.end(), 0);
        }
        std::memcpy(buffer.data() + within, in + (at - offset), piece);
        if (uint16_t error = device_->write(first_ + cluster_sector(cluster) * device_per_sector_,
                                            cluster_sectors_ * device_per_sector_, buffer.data()))
            return error;
        at += piece;
        // Kept up to date piece by piece, so that after an error the caller knows what went
        // through, and entry.size does not cover more than that.
        written = uint32_t(at - offset);
        file.changed = true;
        if (at > file.entry.size) file.entry.size = uint32_t(at);
    }
    return 0;
}

// Sets a time that commit() prefers to the one passed to it. The flag also makes commit() write
// the entry when no data has changed.
void FatVolume::stamp(FatFile& file, uint16_t time, uint16_t date) {
    file.entry.time = time;
    file.entry.date = date;
    file.stamped = true;
}

// Writes the new chain to the FAT, then the directory entry, then frees the old chain. Stopped
// before the entry is written, the disk shows the old contents; after it, the new ones. In both
// cases one of the chains is lost clusters. A file with neither new data nor a stamp returns at
// once.
uint16_t FatVolume::commit(FatFile& file, uint16_t time, uint16_t date) {
    if (!file.writing || (!file.changed && !file.stamped)) return 0;
    if (uint16_t error = prepare_writing()) return error;
    if (!file.stamped) file.entry.time = time, file.entry.date = date;
    std::vector<uint8_t> sector(sector_bytes_);
    uint64_t index = file.entry.location / sector_bytes_;
    uint32_t within = uint32_t(file.entry.location % sector_bytes_);
    if (uint16_t error = read_sector(index, sector.data())) return error;
    uint8_t* entry = sector.data() + within;
    // The entry must still be this file's: one renamed or deleted while open has no place to
    // take the contents, and its slot may hold another file by now.
    uint8_t name[11];
    put_entry_name(name, file.entry.name);
    // A deleted entry fails this too: its first byte is E5h, which put_entry_name() does not leave
    // in a name.
    if (std::memcmp(entry, name, 11) != 0) {
        abandon(file);
        return dos_error::AccessDenied;
    }
    uint32_t old_first = word_at(entry + 26);
    if (kind_ == Kind::Fat32) old_first |= uint32_t(word_at(entry + 20)) << 16;
    if (file.changed) {
        // Clusters past the size (a write that stopped short) go back.
        size_t used = size_t((uint64_t(file.entry.size) + cluster_bytes_ - 1) / cluster_bytes_);
        while (file.clusters.size() > used) {
            if (file.fresh.back()) release(file.clusters.back());
            file.clusters.pop_back();
            file.fresh.pop_back();
        }
        // Every cluster the new chain keeps from the old one is copied first, so that the old
        // chain stays whole until the entry no longer names it.
        std::vector<uint8_t> buffer(cluster_bytes_);
        for (size_t i = 0; i < file.clusters.size(); ++i) {
            if (file.fresh[i]) continue;
            uint32_t copy;
            // Since the old chain is freed last, the disk needs room for both at once. When it
            // runs out, the error comes before the FAT or the entry is touched, and the old file
            // is still whole.
            if (uint16_t error = allocate(file.clusters[i] + 1, copy)) return error;
            uint16_t error = read_bytes(cluster_sector(file.clusters[i]) * sector_bytes_,
                                        cluster_bytes_, buffer.data());
            if (!error)
                error = device_->write(first_ + cluster_sector(copy) * device_per_sector_,
                                       cluster_sectors_ * device_per_sector_, buffer.data());
            if (error) {
                release(copy);
                return error;
            }
            file.clusters[i] = copy;
            file.fresh[i] = true;
        }
        for (size_t i = 0; i < file.clusters.size(); ++i) {
            uint32_t next = i + 1 < file.clusters.size() ? file.clusters[i + 1] : EndOfChain;
            if (uint16_t error = set_entry(file.clusters[i], next)) return error;
        }
        if (uint16_t error = flush_fat()) return error;
        // The FAT now shows these clusters as used, so the holds can go. The flags turn false
        // below because the entry is about to name them, and a later write must copy again.
        for (uint32_t cluster : file.clusters) release(cluster);
        file.fresh.assign(file.clusters.size(), false);
        uint32_t first = file.clusters.empty() ? 0 : file.clusters.front();
        file.entry.first_cluster = first;
        put_word(entry + 26, first);
        if (kind_ == Kind::Fat32) put_word(entry + 20, first >> 16);
        put_long(entry + 28, file.entry.size);
        // Changed contents set the archive bit; a new time alone does not.
        entry[11] |= dos_attribute::Archive;
        file.entry.attribute = entry[11];
    }
    put_word(entry + 22, file.entry.time);
    put_word(entry + 24, file.entry.date);
    put_word(entry + 18, file.entry.date);
    if (uint16_t error = write_sector(index, sector.data())) return error;
    // The first cluster tells whether there is an old chain to free. A commit for a stamp alone
    // leaves the chain in place, and an old file without clusters has 0 here.
    bool chain_replaced = file.changed && old_first != file.entry.first_cluster;
    file.changed = false;
    if (chain_replaced && old_first >= 2) return free_chain(old_first);
    return 0;
}

// Gives up the held clusters and leaves the disk as it is. Those not fresh belong to the chain on
// the disk and are not released.
void FatVolume::abandon(FatFile& file) {
    for (size_t i = 0; i < file.clusters.size(); ++i)
        if (file.fresh[i]) release(file.clusters[i]);
    file.clusters.clear();
    file.fresh.clear();
    file.changed = false;
}

// Sets the chain's entries to zero in one flush. The links have to be collected first, as clearing
// an entry destroys the way to the next. The directory entry naming the chain must be gone or
// changed before this is called.
uint16_t FatVolume::free_chain(uint32_t first) {
    std::vector<uint32_t> clusters;
    chain(first, SIZE_MAX, clusters, true); // a broken chain is freed as far as it goes
    for (uint32_t cluster : clusters)
        if (uint16_t error = set_entry(cluster, 0)) return error;
    if (clusters.empty()) return 0;
    if (uint16_t error = flush_fat()) return error;
    // Lets the next search start at the freed space. The flush above stored the older value, hence
    // the second write of the FSInfo sector.
    if (clusters.front() < next_free_) next_free_ = clusters.front();
    return write_fsinfo();
}

// Marks the long-name parts in front of a short entry as deleted. It has to run while the short
// entry still has its old name on the disk, as the parts are recognised by a sum over those bytes.
uint16_t FatVolume::remove_long_name(const FatEntry& file) {
    std::vector<uint64_t> sectors;
    if (directory_sectors(file.parent, sectors) != 0) return 0; // the entry goes all the same
    uint64_t here = file.location / sector_bytes_;
    auto at = std::find(sectors.begin(), sectors.end(), here);
    if (at == sectors.end()) return 0;
    std::vector<uint8_t> sector(sector_bytes_);
    if (uint16_t error = read_sector(here, sector.data())) return error;
    // Each step turns the sum right by one bit and adds a byte. For a name starting "AB" it is 41h
    // after the first; turning gives A0h, and 42h more makes E2h.
    uint8_t sum = 0; // the long name's check of the short name it belongs to
    for (int i = 0; i < 11; ++i)
        sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + sector[file.location % sector_bytes_ + i]);
    // The parts stand right before the entry, the last part first, perhaps in the sectors
    // before its own.
    int64_t slot = int64_t(file.location % sector_bytes_ / EntryBytes) - 1;
    // Steps backwards from the slot before the entry, over at most 20 parts. A changed sector is
    // written before the previous one is loaded into the same buffer.
    uint64_t current = here;
    bool changed = false;
    for (int parts = 0; parts < 20; ++parts) {
        if (slot < 0) {
            if (changed) {
                if (uint16_t error = write_sector(current, sector.data())) return error;
                changed = false;
            }
            if (at == sectors.begin()) break;
            // The previous sector in the directory's order, which need not be the one before it on
            // the disk.
            current = *--at;
            if (uint16_t error = read_sector(current, sector.data())) return error;
            slot = int64_t(sector_bytes_ / EntryBytes) - 1;
        }
        uint8_t* part = sector.data() + slot * EntryBytes;
        // A part with another sum belongs to a different entry and is left alone, as is anything
        // that is not a long-name part.
        if (part[0] == DeletedEntry || part[0] == EndOfDirectory ||
            (part[11] & 0x3F) != dos_attribute::LongName || part[13] != sum)
            break;
        part[0] = DeletedEntry;
        changed = true;
        --slot;
    }
    if (changed) return write_sector(current, sector.data());
    return 0;
}

// After the name parts the entry is marked deleted, and its chain is freed last: a stop in between
// leaves lost clusters, not an entry whose clusters another file may take. A directory's contents
// are not looked at here.
uint16_t FatVolume::remove(const FatEntry& file) {
    if (uint16_t error = prepare_writing()) return error;
    // The long name's parts go first: a short entry without them is a sound entry, parts
    // without their entry would not be.
    if (uint16_t error = remove_long_name(file)) return error;
    std::vector<uint8_t> sector(sector_bytes_);
    uint64_t index = file.location / sector_bytes_;
    if (uint16_t error = read_sector(index, sector.data())) return error;
    sector[file.location % sector_bytes_] = DeletedEntry;
    if (uint16_t error = write_sector(index, sector.data())) return error;
    return file.first_cluster >= 2 ? free_chain(file.first_cluster) : 0;
}

// Moves an entry to another name or directory without touching its data. With `replaced` given,
// the moving entry takes that entry's slot and its stored name, and `name` is not used. The
// long-name parts in front of that slot still fit, since the 11 bytes they are summed over do not
// change.
uint16_t FatVolume::rename(const FatEntry& from, const FatEntry* directory, const std::string& name,
                           const FatEntry* replaced) {
    if (uint16_t error = prepare_writing()) return error;
    uint32_t parent = directory ? directory->first_cluster : 0;
    // A directory keeps its place: its ".." would otherwise name the wrong parent.
    if (from.directory() && parent != from.parent) return dos_error::AccessDenied;
    // The moving entry's long name would no longer match its short one.
    if (uint16_t error = remove_long_name(from)) return error;
    std::vector<uint8_t> sector(sector_bytes_);
    uint64_t from_index = from.location / sector_bytes_;
    // Read after remove_long_name(), which may have changed this very sector.
    if (uint16_t error = read_sector(from_index, sector.data())) return error;
    uint8_t moved[EntryBytes];
    std::memcpy(moved, sector.data() + from.location % sector_bytes_, EntryBytes);
    if (replaced) {
        uint64_t to_index = replaced->location / sector_bytes_;
        if (to_index == from_index) {
            // Both entries in one sector: one write does it.
            uint8_t* target = sector.data() + replaced->location % sector_bytes_;
            keep_spelling(moved, target);
            std::memcpy(target, moved, EntryBytes);
            sector[from.location % sector_bytes_] = DeletedEntry;
            if (uint16_t error = write_sector(from_index, sector.data())) return error;
        } else {
            // The moving entry goes first (its chain is then lost at worst), then the old name
            // takes the new chain, then the old chain is freed.
            sector[from.location % sector_bytes_] = DeletedEntry;
            if (uint16_t error = write_sector(from_index, sector.data())) return error;
            if (uint16_t error = read_sector(to_index, sector.data())) return error;
            uint8_t* target = sector.data() + replaced->location % sector_bytes_;
            keep_spelling(moved, target);
            std::memcpy(target, moved, EntryBytes);
            if (uint16_t error = write_sector(to_index, sector.data())) return error;
        }
        // Freed after the slot names the new chain. Entries that share a first cluster are left
        // out, as the moved entry still needs it.
        if (replaced->first_cluster >= 2 && replaced->first_cluster != from.first_cluster)
            return free_chain(replaced->first_cluster);
        return 0;
    }
    put_entry_name(moved, name);
    if (parent == from.parent) {
        // The same slot takes the new name: one write.
        std::memcpy(sector.data() + from.location % sector_bytes_, moved, 11);
        return write_sector(from_index, sector.data());
    }
    uint64_t location;
    // The slot is found before the old entry is deleted, so a full directory fails with the file
    // still in its place.
    if (uint16_t error = find_slot(parent, location)) return error;
    if (uint16_t error = read_sector(from_index, sector.data())) return error;
    // Deleted before the new slot is written, so that two entries do not name one chain; a stop in
    // between loses the chain's clusters.
    sector[from.location % sector_bytes_] = DeletedEntry;
    if (uint16_t error = write_sector(from_index, sector.data())) return error;
    return write_entry_bytes(location, moved);
}

// Builds the directory's first cluster, marks it in the FAT and then creates the entry in the
// parent. A null parent is the root.
uint16_t FatVolume::make_directory(const FatEntry* parent, const std::string& name, uint16_t time,
                                   uint16_t date, FatEntry& made) {
    if (uint16_t error = prepare_writing()) return error;
    uint32_t parent_cluster = parent ? parent->first_cluster : 0;
    uint32_t cluster;
    if (uint16_t error = allocate(next_free_, cluster)) return error;
    // The new directory's cluster, with "." and "..", is on the disk and marked used before
    // any entry names it.
    std::vector<uint8_t> bytes(cluster_bytes_);
    for (int i = 0; i < 2; ++i) {
        uint8_t* entry = bytes.data() + i * EntryBytes;
        put_entry_name(entry, i == 0 ? "." : "..");
        entry[11] = dos_attribute::Directory;
        // The ".." of a directory in the root holds cluster 0, which list() takes as the root.
        uint32_t points = i == 0 ? cluster : parent_cluster;
        put_word(entry + 14, time);
        put_word(entry + 16, date);
        put_word(entry + 18, date);
        put_word(entry + 20, points >> 16);
        put_word(entry + 22, time);
        put_word(entry + 24, date);
        put_word(entry + 26, points);
    }
    uint16_t error = device_->write(first_ + cluster_sector(cluster) * device_per_sector_,
                                    cluster_sectors_ * device_per_sector_, bytes.data());
    if (!error && !(error = set_entry(cluster, EndOfChain))) error = flush_fat();
    release(cluster);
    if (error) return error;
    // The cluster is already marked used, so without an entry to name it, it would be lost; it is
    // freed again.
    if ((error = create_entry(parent, name, dos_attribute::Directory, time, date, made, cluster)))
        free_chain(cluster);
    return error;
}

uint16_t FatVolume::remove_directory(const FatEntry& directory) {
    // remove() does not look into a directory, so the test for contents has to come before it. The
    // entries "." and ".." do not count.
    if (uint16_t error = prepare_writing()) return error;
    std::vector<FatEntry> entries;
    if (uint16_t error = list(&directory, entries)) return error;
    for (const FatEntry& entry : entries)
        if (entry.name != "." && entry.name != "..") return dos_error::AccessDenied;
    // Long-name parts and deleted entries are no contents; an entry DOS cannot name is.
    return remove(directory);
}

} // namespace pc
