// Random sequences of changes on a small FAT12, FAT16 or FAT32 volume: create (new or over a
// file), write in pieces, overwrite in place, replace through a work file, rename, delete,
// make and remove directories. After every step the volume's own check must find it sound
// (pc/fat_check.h: no cross-links, sizes within their chains, the FAT copies equal, the free
// count right, no lost clusters; on FAT32 the FAT-wide part every fourth step) and every file
// must read back as a model of the disk says.
// Some steps are also stopped after each possible number of their sector writes, as a kill
// would stop them: the disk left must be sound but for lost clusters, with every earlier file
// intact and a replaced one old or new.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/fat_check.h"
#include "pc/fat_volume.h"
#include "pc/sector_device.h"

namespace {

using pc::FatEntry;
using pc::FatFile;
using pc::FatVolume;
using pc::SectorDevice;

// Sectors held only where written (the rest read as zeros), each write noted, so that a run
// can be replayed up to any write.
class SparseSectors : public SectorDevice {
  public:
    using Sector = std::array<uint8_t, SectorBytes>;
    explicit SparseSectors(uint64_t count) : count_(count) {}
    uint64_t sector_count() const override { return count_; }
    bool writable() const override { return true; }
    uint16_t read(uint64_t first, uint32_t count, uint8_t* out) override {
        if (first > count_ || count > count_ - first) return 27;
        for (uint32_t i = 0; i < count; ++i) {
            auto it = sectors.find(first + i);
            if (it == sectors.end())
                std::memset(out + i * SectorBytes, 0, SectorBytes);
            else
                std::memcpy(out + i * SectorBytes, it->second.data(), SectorBytes);
        }
        return 0;
    }
    uint16_t write(uint64_t first, uint32_t count, const uint8_t* in) override {
        if (first > count_ || count > count_ - first) return 27;
        std::vector<std::pair<uint64_t, Sector>> one;
        for (uint32_t i = 0; i < count; ++i) {
            Sector& s = sectors[first + i];
            std::memcpy(s.data(), in + i * SectorBytes, SectorBytes);
            one.push_back({first + i, s});
        }
        log.push_back(std::move(one));
        return 0;
    }
    std::map<uint64_t, Sector> sectors;
    std::vector<std::vector<std::pair<uint64_t, Sector>>> log; // one element per write
  private:
    uint64_t count_;
};

void put16(SparseSectors& d, uint64_t sector, uint32_t at, uint32_t value) {
    auto& s = d.sectors[sector];
    s[at] = uint8_t(value);
    s[at + 1] = uint8_t(value >> 8);
}
void put32(SparseSectors& d, uint64_t sector, uint32_t at, uint32_t value) {
    put16(d, sector, at, value & 0xFFFF);
    put16(d, sector, at + 2, value >> 16);
}

// A freshly formatted volume of the kind asked for, as mkfs.fat lays it out.
std::shared_ptr<SparseSectors> format(int kind) {
    struct Geometry {
        uint32_t total, per_cluster, reserved, root_entries, fat_sectors;
    };
    const Geometry g = kind == 0   ? Geometry{2880, 1, 1, 224, 9}
                       : kind == 1 ? Geometry{20000, 1, 1, 64, 79}
                                   : Geometry{70000, 1, 32, 0, 547};
    auto d = std::make_shared<SparseSectors>(g.total);
    auto& boot = d->sectors[0];
    boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90;
    put16(*d, 0, 11, 512);
    boot[13] = uint8_t(g.per_cluster);
    put16(*d, 0, 14, g.reserved);
    boot[16] = 2;
    put16(*d, 0, 17, g.root_entries);
    if (g.total < 65536)
        put16(*d, 0, 19, g.total);
    else
        put32(*d, 0, 32, g.total);
    boot[21] = 0xF8;
    if (kind < 2) {
        put16(*d, 0, 22, g.fat_sectors);
    } else {
        put32(*d, 0, 36, g.fat_sectors);
        put32(*d, 0, 44, 2); // the root's cluster
        put16(*d, 0, 48, 1); // FSInfo
        uint32_t clusters = g.total - g.reserved - 2 * g.fat_sectors;
        put32(*d, 1, 0, 0x41615252);
        put32(*d, 1, 484, 0x61417272);
        put32(*d, 1, 488, clusters - 1);
        put32(*d, 1, 492, 3);
        put32(*d, 1, 508, 0xAA550000);
    }
    boot[510] = 0x55, boot[511] = 0xAA;
    for (int copy = 0; copy < 2; ++copy) {
        uint64_t fat = g.reserved + uint64_t(copy) * g.fat_sectors;
        if (kind == 0) {
            auto& s = d->sectors[fat];
            s[0] = 0xF8, s[1] = 0xFF, s[2] = 0xFF;
        } else if (kind == 1) {
            put16(*d, fat, 0, 0xFFF8);
            put16(*d, fat, 2, 0xFFFF);
        } else {
            put32(*d, fat, 0, 0x0FFFFFF8);
            put32(*d, fat, 4, 0x0FFFFFFF);
            put32(*d, fat, 8, 0x0FFFFFFF); // the root, one cluster
        }
    }
    d->log.clear();
    return d;
}

// The input, read a byte at a time; zeros once it is used up.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() { return byte() | byte() << 8; }
    bool more() const { return at < size; }
};

const char* const Names[] = {"A.TXT", "B", "FONT1.FNT", "KIV$0000.TMP", "Z.Z"};

// One of the names above, or of 27 more ("N5.DAT" to "N31.DAT"), so that directories fill
// their first cluster (16 entries) and grow.
std::string name_of(uint32_t byte) {
    uint32_t index = byte % 32;
    return index < 5 ? Names[index] : "N" + std::to_string(index) + ".DAT";
}
const char* const Directories[] = {"", "D1", "D1\\D2", "E"};

struct Model {
    std::map<std::string, std::string> files; // full path, as "D1\\A.TXT"
    std::map<std::string, bool> directories;  // "" is the root
};

std::string join(const std::string& directory, const std::string& name) {
    return directory.empty() ? name : directory + "\\" + name;
}

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// The entry of a path, walked from the root; nothing when it is not there.
std::optional<FatEntry> find(FatVolume& volume, const std::string& path) {
    std::optional<FatEntry> at;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(start, end - start);
        std::vector<FatEntry> entries;
        if (volume.list(at ? &*at : nullptr, entries) != 0) return std::nullopt;
        std::optional<FatEntry> found;
        for (const FatEntry& e : entries)
            if (e.name == name) found = e;
        if (!found) return std::nullopt;
        at = found;
        start = end + 1;
    }
    return at;
}

std::string read_all(FatVolume& volume, const FatEntry& entry) {
    FatFile file = volume.open(entry);
    std::string bytes(entry.size, '\0');
    if (entry.size && volume.read(file, 0, reinterpret_cast<uint8_t*>(bytes.data()), entry.size))
        return "<unreadable>";
    return bytes;
}

void check_files(FatVolume& volume, const Model& model, const std::string* changed,
                 const std::string* old_contents, const char* when) {
    for (const auto& [path, bytes] : model.files) {
        auto entry = find(volume, path);
        if (changed && path == *changed) {
            // Old or new, or not there when it is new.
            std::string got = entry ? read_all(volume, *entry) : "<none>";
            // A new file may not be there yet, or be there still empty.
            bool before = old_contents ? got == *old_contents : got == "<none>" || got.empty();
            if (got != bytes && !before)
                fault(std::string(when) + ": " + path + " is neither old nor new");
            continue;
        }
        if (!entry) fault(std::string(when) + ": " + path + " is missing");
        if (read_all(volume, *entry) != bytes) fault(std::string(when) + ": " + path + " differs");
    }
}

std::string pattern(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 31 + seed * 17 + i / 500) & 0xFF);
    return bytes;
}

// Writes `bytes` at `offset` in pieces the input chooses; the count written.
uint32_t write_pieces(FatVolume& volume, FatFile& file, uint32_t offset, const std::string& bytes,
                      Input& in) {
    uint32_t done = 0;
    while (done < bytes.size()) {
        uint32_t piece = 1 + in.byte() * 37 % 4096;
        if (piece > bytes.size() - done) piece = uint32_t(bytes.size() - done);
        uint32_t written = 0;
        volume.write(file, offset + done, reinterpret_cast<const uint8_t*>(bytes.data()) + done,
                     piece, written);
        done += written;
        if (written < piece) break;
    }
    return done;
}

const uint16_t Time = 0x6000, Date = 0x2A21;

// One change; returns the path whose contents it may change (for the stopped replay).
std::optional<std::string> step(FatVolume& volume, Model& model, Input& in,
                                std::optional<std::string>& old_contents) {
    uint32_t op = in.byte() % 7;
    std::string directory = Directories[in.byte() % 4];
    std::string name = name_of(in.byte());
    std::string path = join(directory, name);
    if (!model.directories.count(directory)) return std::nullopt;
    std::optional<FatEntry> parent = directory.empty() ? std::nullopt : find(volume, directory);
    const FatEntry* parent_entry = parent ? &*parent : nullptr;
    bool is_file = model.files.count(path) != 0;
    bool is_directory = model.directories.count(path) != 0;
    old_contents.reset();
    switch (op) {
    case 0: { // 3Ch or 5Bh and a write
        if (is_directory) return std::nullopt;
        std::string bytes = pattern(in.word() % 20000, in.byte());
        FatEntry entry;
        if (is_file) {
            entry = *find(volume, path);
            old_contents = model.files[path];
        } else if (volume.create_entry(parent_entry, name, 0x20, Time, Date, entry) != 0) {
            return std::nullopt; // a full root
        }
        FatFile file = volume.open_for_writing(entry, true);
        uint32_t written = write_pieces(volume, file, 0, bytes, in);
        if (volume.commit(file, Time, Date) != 0) fault("commit failed");
        model.files[path] = bytes.substr(0, written);
        return path;
    }
    case 1: { // a work file, then moved over the name
        if (is_directory || name == "KIV$0000.TMP") return std::nullopt;
        std::string work = join(directory, "KIV$0000.TMP");
        if (model.files.count(work)) return std::nullopt;
        std::string bytes = pattern(in.word() % 20000, in.byte());
        FatEntry entry;
        if (volume.create_entry(parent_entry, "KIV$0000.TMP", 0x20, Time, Date, entry) != 0)
            return std::nullopt;
        FatFile file = volume.open_for_writing(entry, true);
        uint32_t written = write_pieces(volume, file, 0, bytes, in);
        if (volume.commit(file, Time, Date) != 0) fault("commit failed");
        FatEntry moving = *find(volume, work);
        std::optional<FatEntry> replaced = is_file ? find(volume, path) : std::nullopt;
        if (is_file) old_contents = model.files[path];
        if (volume.rename(moving, parent_entry, name, replaced ? &*replaced : nullptr) != 0)
            fault("rename failed");
        model.files[path] = bytes.substr(0, written);
        return path;
    }
    case 2: { // overwrite in place, perhaps past the end
        if (!is_file) return std::nullopt;
        FatEntry entry = *find(volume, path);
        old_contents = model.files[path];
        uint32_t offset = in.word() % (uint32_t(old_contents->size()) + 600);
        std::string bytes = pattern(in.word() % 6000, in.byte());
        FatFile file = volume.open_for_writing(entry, false);
        uint32_t written = write_pieces(volume, file, offset, bytes, in);
        if (volume.commit(file, Time, Date) != 0) fault("commit failed");
        std::string& model_bytes = model.files[path];
        if (written > 0) {
            if (model_bytes.size() < offset + written) {
                // A gap before the offset holds what the disk had there: taken from the disk.
                std::string now = read_all(volume, *find(volume, path));
                model_bytes.resize(offset + written);
                if (offset > old_contents->size())
                    model_bytes.replace(
                        old_contents->size(), offset - old_contents->size(),
                        now.substr(old_contents->size(), offset - old_contents->size()));
            }
            model_bytes.replace(offset, written, bytes.substr(0, written));
        }
        return path;
    }
    case 3: // delete
        if (!is_file) return std::nullopt;
        old_contents = model.files[path];
        if (volume.remove(*find(volume, path)) != 0) fault("delete failed");
        model.files.erase(path);
        return std::nullopt;
    case 4: { // make a directory (only the known ones, so that the tree stays small)
        std::string wanted = Directories[1 + in.byte() % 3];
        size_t cut = wanted.rfind('\\');
        std::string above = cut == std::string::npos ? "" : wanted.substr(0, cut);
        std::string leaf = cut == std::string::npos ? wanted : wanted.substr(cut + 1);
        if (!model.directories.count(above) || model.directories.count(wanted) ||
            model.files.count(wanted))
            return std::nullopt;
        std::optional<FatEntry> holder = above.empty() ? std::nullopt : find(volume, above);
        FatEntry made;
        if (volume.make_directory(holder ? &*holder : nullptr, leaf, Time, Date, made) != 0)
            return std::nullopt;
        model.directories[wanted] = true;
        return std::nullopt;
    }
    case 5: { // remove an empty directory
        std::string wanted = Directories[1 + in.byte() % 3];
        if (!model.directories.count(wanted)) return std::nullopt;
        for (const auto& [p, b] : model.files)
            if (p.rfind(wanted + "\\", 0) == 0) return std::nullopt;
        for (const auto& [p, b] : model.directories)
            if (p.rfind(wanted + "\\", 0) == 0) return std::nullopt;
        if (volume.remove_directory(*find(volume, wanted)) != 0) fault("rmdir failed");
        model.directories.erase(wanted);
        return std::nullopt;
    }
    default: { // rename within the directory
        std::string other = join(directory, name_of(in.byte()));
        if (!is_file || model.files.count(other) || model.directories.count(other))
            return std::nullopt;
        std::string leaf = other.substr(directory.empty() ? 0 : directory.size() + 1);
        if (volume.rename(*find(volume, path), parent_entry, leaf, nullptr) != 0)
            fault("rename failed");
        model.files[other] = model.files[path];
        model.files.erase(path);
        return std::nullopt;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    int kind = int(in.byte() % 3);
    auto device = format(kind);
    auto volume = std::make_unique<FatVolume>(device);
    if (volume->status()) fault("the formatted volume does not read");
    Model model;
    model.directories[""] = true;
    for (int steps = 0; in.more() && steps < 40; ++steps) {
        bool stop_inside = in.byte() % 4 == 0;
        std::map<uint64_t, SparseSectors::Sector> before;
        if (stop_inside) before = device->sectors;
        Model model_before = model;
        device->log.clear();
        std::optional<std::string> old_contents;
        std::optional<std::string> changed = step(*volume, model, in, old_contents);
        // The whole FAT is compared and counted after every step of FAT12 and FAT16, and of
        // FAT32 (69,000 clusters) after every fourth and the last; the entries and their
        // chains after every step.
        bool whole = kind < 2 || steps % 4 == 3 || !in.more();
        std::string problem = pc::check_volume(*volume, !whole);
        if (!problem.empty()) fault("after a step: " + problem);
        check_files(*volume, model, nullptr, nullptr, "after a step");
        if (!stop_inside) continue;
        // The same step stopped after each number of its writes, on a copy of the disk that
        // takes the writes one by one. Beyond 64 writes, the last 32: those hold the FAT and
        // the entries.
        size_t writes = device->log.size();
        size_t from = writes > 64 ? writes - 32 : 0;
        auto copy = std::make_shared<SparseSectors>(device->sector_count());
        copy->sectors = std::move(before);
        for (size_t w = 0; w < from; ++w)
            for (const auto& [sector, bytes] : device->log[w]) copy->sectors[sector] = bytes;
        // What must hold: every earlier file as it was, the changed one old or new; a file
        // the step deleted or renamed may be there or not.
        Model expected = model_before;
        const std::string* new_name = changed ? &*changed : nullptr;
        if (changed) expected.files[*changed] = model.files[*changed];
        for (auto it = expected.files.begin(); it != expected.files.end();) {
            if (!model.files.count(it->first) && !(new_name && it->first == *new_name))
                it = expected.files.erase(it);
            else
                ++it;
        }
        for (size_t kept = from; kept < writes; ++kept) {
            if (kept > from)
                for (const auto& [sector, bytes] : device->log[kept - 1])
                    copy->sectors[sector] = bytes;
            FatVolume stopped(copy);
            problem = pc::check_volume(stopped, true);
            if (!problem.empty()) fault("stopped after " + std::to_string(kept) + ": " + problem);
            check_files(stopped, expected, new_name, old_contents ? &*old_contents : nullptr,
                        "stopped");
        }
    }
    return 0;
}
