/*
 * Works out a FAT layout from the bytes of a diskette image, then lists directories and reads
 * files through it. Construction settles the layout and status_, first from the boot sector's
 * fields and failing that from a table of known image sizes; the const methods then work from
 * those members. list() and open() turn a first cluster into a list of clusters with follow(),
 * which takes one link at a time from next_cluster(), and read() maps file offsets onto that list.
 * The computed offsets may lie far outside the image, so check_range() has to pass before bytes
 * are touched.
 */
#include "pc/fat_image.h"

#include <algorithm>
#include <string_view>

#include "pc/dos_errors.h"

namespace pc {

namespace {

constexpr uint32_t EntryBytes = 32;
constexpr uint8_t AttributeVolume = 0x08;
constexpr uint8_t AttributeLongName = 0x0F; // read-only, hidden, system and volume at once
constexpr uint8_t EndOfDirectory = 0x00;
constexpr uint8_t DeletedEntry = 0xE5;
constexpr uint8_t KanjiE5 = 0x05; // a name that really begins with E5h
// The most clusters a FAT12 and a FAT16 volume have.
constexpr uint32_t Fat12MaxClusters = 4084;
constexpr uint32_t Fat16MaxClusters = 65524;

// The bytes are put together one by one, low byte first, so neither the host's byte order nor the
// alignment of p matters: 34h 12h gives 1234h.
uint16_t word_at(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t long_at(const uint8_t* p) {
    return uint32_t(word_at(p)) | uint32_t(word_at(p + 2)) << 16;
}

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
        // Without the cast, a byte such as 82h would be negative where char is signed, and the
        // test below would refuse it as a control byte.
        auto b = uint8_t(c);
        if (b < 0x20 || std::string_view("\"*+,./:;<=>?[\\]| ").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// Cuts blanks at the end only. "AB" and six blanks give "AB", but a blank at the front or in the
// middle stays, and holdable() then refuses the name. A field of blanks gives the empty text.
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
    // This has to come before holdable(), which would refuse 05h as a control byte.
    if (!base.empty() && uint8_t(base[0]) == KanjiE5) base[0] = char(DeletedEntry);
    if (base.empty() || !holdable(base) || !holdable(extension)) return "";
    return extension.empty() ? base : base + "." + extension;
}

} // namespace

FatImage::FatImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    if (!take_parameter_block() && !take_standard_format()) status_ = dos_error::UnknownMedia;
}

FatImage::FatImage(std::vector<uint8_t> bytes, const std::vector<uint32_t>& unreadable,
                   uint32_t unit_bytes)
    : FatImage(std::move(bytes)) {
    // check_range() divides by the unit size, so a zero is replaced here.
    unit_bytes_ = unit_bytes ? unit_bytes : 512;
    for (uint32_t unit : unreadable) {
        // The table reaches as far as the highest unit named; units may come in any order and more
        // than once, and those past its end count as sound.
        if (unit >= unreadable_.size()) unreadable_.resize(size_t(unit) + 1);
        unreadable_[unit] = true;
    }
}

// Both ends of the range are turned into unit numbers. With units of 512, 100 bytes at 1000 end at
// byte 1099 and touch units 1 and 2. An empty range has no last byte, so it returns before the
// subtraction of 1.
uint16_t FatImage::check_range(uint64_t at, uint64_t count) const {
    if (at + count > bytes_.size()) return dos_error::SectorNotFound; // the image is cut short
    if (count == 0 || unreadable_.empty()) return 0;
    for (uint64_t unit = at / unit_bytes_; unit <= (at + count - 1) / unit_bytes_; ++unit)
        if (unit < unreadable_.size() && unreadable_[unit]) return dos_error::ReadFault;
    return 0;
}

bool FatImage::take_parameter_block() {
    if (bytes_.size() < 512) return false;
    const uint8_t* boot = bytes_.data();
    uint32_t sector = word_at(boot + 11);
    uint32_t per_cluster = boot[13];
    uint32_t reserved = word_at(boot + 14);
    uint32_t fats = boot[16];
    uint32_t root_entries = word_at(boot + 17);
    uint32_t total = word_at(boot + 19) ? word_at(boot + 19) : long_at(boot + 32);
    uint32_t fat_sectors = word_at(boot + 22);
    if (sector < 512 || sector > 4096 || !power_of_two(sector) || !power_of_two(per_cluster))
        return false;
    if (reserved == 0 || fats == 0 || root_entries == 0 || fat_sectors == 0 || total == 0)
        return false;
    // For a 1.44 MB diskette: 224 entries of 32 bytes fill 14 sectors, so the data starts at
    // sector 1 + 2 * 9 + 14 = 33, and 2880 - 33 leaves 2847 clusters of one sector, a FAT12
    // volume.
    uint64_t root_sectors = (uint64_t(root_entries) * EntryBytes + sector - 1) / sector;
    uint64_t data_sector = reserved + uint64_t(fats) * fat_sectors + root_sectors;
    if (data_sector >= total) return false;
    uint64_t clusters = (total - data_sector) / per_cluster;
    if (clusters == 0 || clusters > Fat16MaxClusters) return false; // FAT32 is no diskette's
    sector_bytes_ = sector;
    cluster_sectors_ = per_cluster;
    fat_start_ = uint64_t(reserved) * sector;
    fat_bytes_ = uint64_t(fat_sectors) * sector;
    root_start_ = (reserved + uint64_t(fats) * fat_sectors) * sector;
    root_entries_ = root_entries;
    data_start_ = data_sector * sector;
    // The width follows from the number of clusters the parameter block implies, and must be
    // settled before clusters_ is cut to what the FAT can describe.
    fat16_ = clusters > Fat12MaxClusters;
    // A FAT too small for the clusters leaves the ones it cannot describe unused.
    uint64_t described = fat16_ ? fat_bytes_ / 2 : fat_bytes_ * 2 / 3;
    clusters_ = uint32_t(std::min<uint64_t>(clusters, described > 2 ? described - 2 : 0));
    return clusters_ > 0;
}

bool FatImage::take_standard_format() {
    for (const StandardFormat& f : StandardFormats) {
        // The size is compared first, which also guarantees that byte 512 exists. The media byte
        // alone would not do: F9h and F0h each stand for two formats in the table.
        if (bytes_.size() != f.image_bytes || bytes_[512] != f.media) continue;
        sector_bytes_ = 512;
        cluster_sectors_ = f.cluster_sectors;
        fat_start_ = 512;
        fat_bytes_ = f.fat_sectors * 512u;
        root_start_ = fat_start_ + 2 * fat_bytes_;
        root_entries_ = f.root_entries;
        data_start_ = root_start_ + f.root_entries * EntryBytes;
        // For the 160 KB format the data starts at 512 + 2 * 512 + 64 * 32 = 3584, which leaves
        // 160256 bytes, or 313 clusters.
        clusters_ = uint32_t((f.image_bytes - data_start_) / (512u * f.cluster_sectors));
        fat16_ = false;
        return true;
    }
    return false;
}

uint16_t FatImage::next_cluster(uint16_t cluster, uint16_t& next) const {
    // FAT12 entries are a byte and a half long: cluster 4 starts at byte 6, cluster 5 in the upper
    // half of byte 7.
    uint64_t at = fat16_ ? uint64_t(cluster) * 2 : uint64_t(cluster) * 3 / 2;
    if (at + 2 > fat_bytes_) return dos_error::SectorNotFound;
    at += fat_start_;
    if (uint16_t error = check_range(at, 2)) return error;
    uint16_t value = word_at(bytes_.data() + at);
    if (fat16_) {
        next = value;
    } else {
        // Two entries share three bytes: the even one takes the low twelve bits.
        next = (cluster & 1) ? uint16_t(value >> 4) : uint16_t(value & 0x0FFF);
        if (next >= 0xFF7) next |= 0xF000; // bad and end marks as FAT16 writes them
    }
    return 0;
}

// Collects clusters until `wanted` are found or the chain fails; on an error `chain` keeps the
// part found, which open() relies on. With `ends_anywhere` an end mark is a normal finish, as for
// a directory, whose length is not stored.
uint16_t FatImage::follow(uint16_t first, size_t wanted, std::vector<uint16_t>& chain,
                          bool ends_anywhere) const {
    chain.clear();
    // Indexed by cluster number, up to clusters_ + 1; the range tests in the loop must therefore
    // come before the lookup.
    std::vector<bool> seen(clusters_ + 2);
    uint16_t cluster = first;
    while (chain.size() < wanted) {
        if (cluster < 2) return dos_error::ReadFault; // free or reserved: the chain is broken
        if (cluster >= 0xFFF7) {
            // A bad cluster, or the end of the chain before the size is reached.
            return cluster >= 0xFFF8 && ends_anywhere ? 0 : dos_error::ReadFault;
        }
        if (cluster > clusters_ + 1) return dos_error::SectorNotFound; // beyond the disk
        if (seen[cluster]) return dos_error::ReadFault;                // the chain runs in a circle
        seen[cluster] = true;
        chain.push_back(cluster);
        // Leaves before the link of the last wanted cluster is read, so a damaged mark there does
        // not matter.
        if (chain.size() == wanted) break;
        if (uint16_t error = next_cluster(cluster, cluster)) return error;
    }
    return 0;
}

FatFile FatImage::open(const FatEntry& file) const {
    FatFile opened{file, {}, status_};
    if (status_ || file.size == 0) return opened;
    uint64_t cluster_bytes = uint64_t(sector_bytes_) * cluster_sectors_;
    // Rounds up: 1025 bytes in clusters of 1024 need 2.
    size_t wanted = size_t((file.size + cluster_bytes - 1) / cluster_bytes);
    opened.broken = follow(file.first_cluster, wanted, opened.clusters, false);
    return opened;
}

// Copies piece by piece, each within one cluster, because neighbours in the file need not be
// neighbours on the disk. An error in a later piece leaves the earlier ones in `out`.
uint16_t FatImage::read(const FatFile& file, uint32_t offset, uint8_t* out, uint32_t count) const {
    if (status_) return status_;
    uint64_t cluster_bytes = uint64_t(sector_bytes_) * cluster_sectors_;
    uint64_t at = offset, end = uint64_t(offset) + count;
    while (at < end) {
        uint64_t index = at / cluster_bytes;
        if (index >= file.clusters.size())
            return file.broken ? file.broken : uint16_t(dos_error::ReadFault);
        uint64_t within = at % cluster_bytes;
        uint64_t piece = std::min(cluster_bytes - within, end - at);
        uint64_t source = data_start_ + (file.clusters[index] - 2u) * cluster_bytes + within;
        if (uint16_t error = check_range(source, piece)) return error;
        std::copy_n(bytes_.data() + source, piece, out + (at - offset));
        at += piece;
    }
    return 0;
}

uint16_t FatImage::list_region(uint64_t offset, uint64_t bytes, std::vector<FatEntry>& entries,
                               bool& ended) const {
    // The region is checked as a whole, so an unreadable unit behind the end mark fails the
    // listing too.
    if (uint16_t error = check_range(offset, bytes)) return error;
    for (uint64_t at = offset; at + EntryBytes <= offset + bytes; at += EntryBytes) {
        const uint8_t* entry = bytes_.data() + at;
        if (entry[0] == EndOfDirectory) {
            ended = true;
            return 0;
        }
        uint8_t attribute = entry[11];
        if (entry[0] == DeletedEntry || (attribute & 0x3F) == AttributeLongName ||
            (attribute & AttributeVolume))
            continue;
        std::string name = entry_name(entry);
        if (name.empty()) continue;
        bool directory = (attribute & 0x10) != 0;
        entries.push_back({name, attribute, word_at(entry + 22), word_at(entry + 24),
                           directory ? 0 : long_at(entry + 28), word_at(entry + 26)});
    }
    return 0;
}

uint16_t FatImage::list(const FatEntry* directory, std::vector<FatEntry>& entries) const {
    entries.clear();
    if (status_) return status_;
    bool ended = false;
    // ".." in a directory of the root holds cluster 0: it names the root.
    if (!directory || (directory->first_cluster == 0 && directory->name == ".."))
        return list_region(root_start_, uint64_t(root_entries_) * EntryBytes, entries, ended);
    if (!directory->directory()) return dos_error::PathNotFound;
    std::vector<uint16_t> chain;
    // The whole chain is followed before a cluster is listed: a loop is an error even when the end
    // mark would come before it.
    if (uint16_t error = follow(directory->first_cluster, SIZE_MAX, chain, true)) return error;
    uint64_t cluster_bytes = uint64_t(sector_bytes_) * cluster_sectors_;
    for (uint16_t cluster : chain) {
        uint64_t start = data_start_ + (cluster - 2u) * cluster_bytes;
        if (uint16_t error = list_region(start, cluster_bytes, entries, ended)) return error;
        // What follows the end mark is not part of the directory and may be old bytes.
        if (ended) break;
    }
    return 0;
}

} // namespace pc
