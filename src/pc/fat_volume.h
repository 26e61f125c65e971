// A FAT12, FAT16 or FAT32 volume over a range of a sector device, read and written.
//
// The layout comes from the boot sector's parameter block; a diskette from before parameter
// blocks is recognised by its size and the media byte at the start of its FAT, as DOS 1
// recognised its diskettes. The volume answers in DOS error codes: whatever an image holds,
// a read ends with data or an error, never outside the volume and never in an endless chain.
//
// Writing never puts an earlier file at risk, whenever the program is stopped. A file's new
// contents go to free clusters that nothing references (they stay free in the FAT while the
// file is open, and are held back in memory from other files); when the file is closed its
// chain goes into every FAT copy, then its directory entry is written in one sector write,
// and only then is the old chain freed. A rename onto an existing name first removes the
// moving entry, then points the old name at the new chain, then frees the old chain. So an
// ending at any moment leaves at worst lost clusters (allocated, referenced by no entry) or
// a leftover temporary file, never a cross-link, a file longer than its chain or an entry
// pointing at free clusters.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/cleanup.h"
#include "pc/dos_attributes.h"
#include "pc/sector_device.h"

namespace pc {

// One directory entry as the disk holds it.
struct FatEntry {
    std::string name;  // "NAME.EXT", "NAME", "." or ".."
    uint8_t attribute; // pc/dos_attributes.h
    uint16_t time;     // DOS time and date, as stored
    uint16_t date;
    uint32_t size;          // 0 for directories
    uint32_t first_cluster; // 0 for an empty file, and for ".." when the parent is the root
    // Where the entry stands: its byte within the volume (0 for an entry not on the disk, such
    // as the root's stand-in) and the first cluster of the directory that holds it (0: root).
    uint64_t location = 0;
    uint32_t parent = 0;

    bool directory() const { return (attribute & dos_attribute::Directory) != 0; }
};

// An open file: the clusters that hold its bytes, as far as the chain can be followed. A
// file open for writing keeps the chain it is building here too.
struct FatFile {
    FatEntry entry;
    std::vector<uint32_t> clusters;
    // 0 when the chain covers the whole size; otherwise the DOS error a read past the
    // clusters found answers (the chain loops, ends early or leaves the disk).
    uint16_t broken = 0;

    // For writing: which clusters are new (not yet in the FAT), the size so far, and whether
    // the entry must be written when the file is closed.
    bool writing = false;
    std::vector<bool> fresh;
    bool changed = false;
    bool stamped = false; // the date and time were set and stay
};

class FatVolume {
  public:
    enum class Kind { Fat12, Fat16, Fat32 };

    // The volume in `count` sectors of `device` from `first`.
    FatVolume(std::shared_ptr<SectorDevice> device, uint64_t first, uint64_t count);
    // The whole device (a disk without a partition table).
    explicit FatVolume(std::shared_ptr<SectorDevice> device);
    // A diskette image held in memory, read only.
    explicit FatVolume(std::vector<uint8_t> bytes);
    ~FatVolume();
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    // 0 when the volume has a FAT layout; "unknown media type" (26) when it has none, and
    // then every other operation answers that too.
    uint16_t status() const { return status_; }
    Kind kind() const { return kind_; }
    bool fat16() const { return kind_ == Kind::Fat16; }
    uint32_t cluster_count() const { return clusters_; }
    uint32_t cluster_bytes() const { return cluster_bytes_; }
    // Whether changes can be made (the device is writable).
    bool writable() const;
    SectorDevice& device() { return *device_; }
    // Where an entry and the FATs lie on the device, for removing a work file from a signal
    // handler (pc/cleanup.h); `fd` is the device's file.
    ImageScratch scratch_of(const FatEntry& entry, int fd) const;
    // The byte of the device where an entry's location (FatEntry::location) lies.
    uint64_t device_byte(uint64_t location) const {
        return first_ * SectorDevice::SectorBytes + location;
    }

    // The entries of the root (directory == nullptr) or of a subdirectory, in the order on
    // the disk; long-name parts, deleted entries, the volume label and entries whose name
    // DOS could not hold are left out. 0 or a DOS error.
    uint16_t list(const FatEntry* directory, std::vector<FatEntry>& entries);

    FatFile open(const FatEntry& file);
    // Reads `count` bytes of the file from `offset` into `out` (the caller keeps offset +
    // count within the file's size). 0 or a DOS error, with nothing promised in `out`.
    uint16_t read(const FatFile& file, uint32_t offset, uint8_t* out, uint32_t count);

    // --- Changes; each answers 0 or a DOS error (19 on a volume that cannot be written). ---

    // A new entry `name` (an 8.3 DOS name not yet in the directory) in `directory` (nullptr:
    // the root), empty, with the attribute, date and time given; `made` is the entry.
    // A full root answers 5; a full subdirectory or FAT32 root grows by a cluster.
    // `first_cluster` is for a directory whose cluster is already in the FAT.
    uint16_t create_entry(const FatEntry* directory, const std::string& name, uint8_t attribute,
                          uint16_t time, uint16_t date, FatEntry& made, uint32_t first_cluster = 0);
    // The file opened for writing: `truncate` starts it empty (3Ch), otherwise it holds its
    // bytes (3Dh).
    FatFile open_for_writing(const FatEntry& file, bool truncate);
    // Writes at `offset`; `written` is what fitted (short on a full disk, which is no error).
    uint16_t write(FatFile& file, uint32_t offset, const uint8_t* in, uint32_t count,
                   uint32_t& written);
    // The new date and time stay, whatever is written after.
    void stamp(FatFile& file, uint16_t time, uint16_t date);
    // Makes the file's contents and entry the disk's (at close). `now` are the DOS time and
    // date a changed file takes unless it was stamped. The file stays usable.
    uint16_t commit(FatFile& file, uint16_t time, uint16_t date);
    // Gives back the clusters a file held for writing without making them the disk's.
    void abandon(FatFile& file);

    // Deletes a file's entry, then frees its chain.
    uint16_t remove(const FatEntry& file);
    // Moves `from` to the name `name` in `directory`. With `replaced` (an entry of that name
    // there), that file is replaced: at every moment the name holds the old file or the new.
    uint16_t rename(const FatEntry& from, const FatEntry* directory, const std::string& name,
                    const FatEntry* replaced);
    // A new empty directory with "." and ".."; `made` is its entry.
    uint16_t make_directory(const FatEntry* parent, const std::string& name, uint16_t time,
                            uint16_t date, FatEntry& made);
    // Removes an empty directory (5 when it holds anything but "." and "..").
    uint16_t remove_directory(const FatEntry& directory);

    // Free clusters as the FAT says (for tests and the checker); the FSInfo sector of a FAT32
    // volume is kept at this count.
    uint32_t free_clusters();
    // The free count the FSInfo sector of a FAT32 volume records; false when there is none or
    // it says it does not know.
    bool fsinfo_free(uint32_t& count);
    // The raw FAT entry of a cluster in FAT copy `copy` (for the checker).
    uint16_t fat_entry(uint32_t cluster, uint32_t& value, int copy = 0);
    int fat_copies() const { return int(fats_); }
    // Calls `each(cluster, value)` for the clusters 2 and up in FAT copy `copy`, reading the
    // FAT a piece at a time; 0 or the DOS error.
    uint16_t scan_fat(int copy, const std::function<void(uint32_t, uint32_t)>& each);
    uint32_t end_mark() const;
    // The first cluster of the root directory: a cluster on FAT32, 0 otherwise.
    uint32_t root_cluster() const { return kind_ == Kind::Fat32 ? root_cluster_ : 0; }
    // The chain from `first` as the FAT has it, at most `limit` clusters; 0 or why it breaks.
    uint16_t chain(uint32_t first, size_t limit, std::vector<uint32_t>& clusters,
                   bool ends_anywhere);

  private:
    bool take_parameter_block(const uint8_t* boot);
    bool take_standard_format(const uint8_t* boot);
    uint16_t read_bytes(uint64_t offset, uint32_t bytes, uint8_t* out);
    uint16_t read_sector(uint64_t sector, uint8_t* out);
    uint16_t write_sector(uint64_t sector, const uint8_t* in);
    uint64_t cluster_sector(uint32_t cluster) const;
    uint16_t next_cluster(uint32_t cluster, uint32_t& next);
    uint16_t list_sectors(uint64_t first, uint64_t count, uint32_t directory,
                          std::vector<FatEntry>& entries, bool& ended);
    // The directory's sectors in order (the root of FAT12/16 as its fixed range).
    uint16_t directory_sectors(uint32_t directory, std::vector<uint64_t>& sectors);

    // The FAT changes of one step: entries changed in memory, then written sector by sector
    // into each FAT copy in turn, the first copy first.
    uint16_t set_entry(uint32_t cluster, uint32_t value);
    uint16_t flush_fat();
    uint16_t write_fsinfo();
    uint16_t prepare_writing();
    uint16_t allocate(uint32_t near, uint32_t& cluster);
    void release(uint32_t cluster);
    uint16_t free_chain(uint32_t first);
    uint16_t write_entry_bytes(uint64_t location, const uint8_t* bytes32);
    // Marks deleted the long-name parts that belong to an entry about to be deleted.
    uint16_t remove_long_name(const FatEntry& file);
    uint16_t find_slot(uint32_t directory, uint64_t& location);

    std::shared_ptr<SectorDevice> device_;
    uint64_t first_ = 0; // the volume's first sector on the device
    uint64_t count_ = 0;
    uint16_t status_ = 0;
    Kind kind_ = Kind::Fat12;
    uint32_t sector_bytes_ = 512;
    uint32_t cluster_sectors_ = 1;
    uint32_t cluster_bytes_ = 512;
    uint32_t device_per_sector_ = 1; // device sectors in one volume sector
    // In volume sectors, as the parameter block says them; every access is checked against
    // the device's end.
    uint64_t fat_start_ = 0;
    uint64_t fat_sectors_ = 0; // one FAT's size
    uint32_t fats_ = 2;
    uint64_t root_start_ = 0; // the fixed root of FAT12/16
    uint32_t root_entries_ = 0;
    uint64_t data_start_ = 0; // cluster 2
    uint32_t clusters_ = 0;   // data clusters: numbers 2 to clusters_ + 1
    uint32_t root_cluster_ = 0;
    uint64_t fsinfo_sector_ = 0; // 0: none

    // Writing.
    bool prepared_ = false;
    std::vector<bool> held_; // clusters taken by open files, still free in the FAT
    uint32_t free_ = 0;      // free in the FAT
    uint32_t held_count_ = 0;
    uint32_t next_free_ = 2;
    struct PendingSector {
        uint64_t sector; // within one FAT
        std::vector<uint8_t> bytes;
    };
    std::vector<PendingSector> pending_; // in the order first changed
    // The FAT sector read last (copy and sector), so that walking a chain or counting the
    // free clusters reads each sector once.
    int64_t read_fat_sector_ = -1;
    std::vector<uint8_t> read_fat_bytes_;
};

} // namespace pc
