/*
 * Checks that a FAT volume is consistent and describes the first fault found, or returns an empty
 * string. It walks the directory tree from the root, recording which path holds each cluster, then
 * compares that record with the first FAT to find clusters in use that nothing holds. The other
 * FAT copies and the free counts are compared with the same scan, so the tree walk has to come
 * first.
 */
#include "pc/fat_check.h"

#include <vector>

namespace pc {

namespace {

// `owner` is indexed by cluster number, with 0 for a cluster not yet claimed. `paths` only grows,
// so the indexes stored in `owner` stay valid. A `fault` that is not empty ends the walk.
struct Walk {
    FatVolume& volume;
    std::vector<uint32_t> owner; // by cluster: 1 + the index in `paths` of what holds it
    std::vector<std::string> paths;
    std::string fault;
};

bool claim(Walk& walk, const std::vector<uint32_t>& chain, const std::string& path) {
    // Added before the loop, so that paths.size() is already 1 + its index: the first path marks
    // its clusters with 1.
    walk.paths.push_back(path);
    for (uint32_t cluster : chain) {
        if (walk.owner[cluster] != 0) {
            walk.fault = path + " and " + walk.paths[walk.owner[cluster] - 1] + " share cluster " +
                         std::to_string(cluster);
            return false;
        }
        uint32_t value;
        if (walk.volume.fat_entry(cluster, value) != 0 || value == 0) {
            walk.fault = path + " holds free cluster " + std::to_string(cluster);
            return false;
        }
        walk.owner[cluster] = uint32_t(walk.paths.size());
    }
    return true;
}

// A null `directory` stands for the root. Faults are left in `walk.fault`, so each level looks
// there after the recursion and stops as well.
void walk_directory(Walk& walk, const FatEntry* directory, const std::string& path, int depth) {
    if (depth > 64) {
        walk.fault = path + " lies too deep";
        return;
    }
    std::vector<FatEntry> entries;
    if (uint16_t error = walk.volume.list(directory, entries)) {
        walk.fault = path + " cannot be listed (error " + std::to_string(error) + ")";
        return;
    }
    for (const FatEntry& entry : entries) {
        // These lead to directories that are already claimed and would be reported as sharing
        // clusters.
        if (entry.name == "." || entry.name == "..") continue;
        std::string name = path + "\\" + entry.name;
        std::vector<uint32_t> chain;
        if (entry.first_cluster != 0) {
            if (uint16_t error = walk.volume.chain(entry.first_cluster, SIZE_MAX, chain, true)) {
                walk.fault = name + "'s chain is broken (error " + std::to_string(error) + ")";
                return;
            }
        }
        if (entry.directory()) {
            if (chain.empty()) {
                walk.fault = name + " is a directory without a cluster";
                return;
            }
        } else {
            uint64_t bytes = uint64_t(walk.volume.cluster_bytes());
            // Rounds up: 1025 bytes in clusters of 512 need (1025 + 511) / 512 = 3. An empty file
            // needs 0, which matches its empty chain. The sum is 64 bits wide because a size near
            // 4 GB would overflow 32.
            uint64_t wanted = (uint64_t(entry.size) + bytes - 1) / bytes;
            if (chain.size() != wanted) {
                walk.fault = name + " has " + std::to_string(entry.size) + " bytes in " +
                             std::to_string(chain.size()) + " clusters";
                return;
            }
        }
        // Claiming before descending means that a directory entry leading back to an ancestor
        // fails here rather than being walked again.
        if (!claim(walk, chain, name)) return;
        if (entry.directory()) walk_directory(walk, &entry, name, depth + 1);
        if (!walk.fault.empty()) return;
    }
}

} // namespace

std::string check_volume(FatVolume& volume, bool stopped) {
    if (volume.status()) return "no FAT layout";
    // Clusters count from 2: a volume of 100 has 2 to 101, and `owner` gets 102 slots so that the
    // number serves as the index.
    uint32_t last = volume.cluster_count() + 1;
    Walk walk{volume, std::vector<uint32_t>(size_t(last) + 1), {}, ""};
    if (uint32_t root = volume.root_cluster()) {
        std::vector<uint32_t> chain;
        if (volume.chain(root, SIZE_MAX, chain, true) != 0) return "the root's chain is broken";
        if (!claim(walk, chain, "the root")) return walk.fault;
    }
    walk_directory(walk, nullptr, "", 0);
    if (!walk.fault.empty()) return walk.fault;
    // With `stopped` set, only the tree has to hold together; lost clusters, differing copies and
    // wrong free counts are not looked for.
    if (stopped) return "";
    std::vector<uint32_t> first_copy;
    first_copy.reserve(size_t(last));
    uint32_t free = 0;
    std::string fault;
    // Values are appended in the order of the scan and read back below as first_copy[cluster - 2],
    // which relies on scan_fat going up from cluster 2 without gaps.
    if (volume.scan_fat(0, [&](uint32_t cluster, uint32_t value) {
            first_copy.push_back(value);
            if (value == 0)
                ++free;
            else if (fault.empty() && walk.owner[cluster] == 0 && value != 0x0FFFFFF7 &&
                     value != 0xFFF7 && value != 0xFF7)
                fault = "cluster " + std::to_string(cluster) + " is lost";
        }) != 0)
        return "the FAT cannot be read";
    if (!fault.empty()) return fault;
    for (int copy = 1; copy < volume.fat_copies(); ++copy) {
        if (volume.scan_fat(copy, [&](uint32_t cluster, uint32_t value) {
                if (fault.empty() && first_copy[cluster - 2] != value)
                    fault = "the FAT copies differ at cluster " + std::to_string(cluster);
            }) != 0)
            return "a FAT copy cannot be read";
        if (!fault.empty()) return fault;
    }
    if (free != volume.free_clusters())
        return "the free count is " + std::to_string(volume.free_clusters()) + ", the FAT has " +
               std::to_string(free);
    // The recorded count is compared only when fsinfo_free says there is one.
    uint32_t recorded;
    if (volume.fsinfo_free(recorded) && recorded != free)
        return "the FSInfo sector says " + std::to_string(recorded) +
               " free clusters, the FAT has " + std::to_string(free);
    return "";
}

} // namespace pc
