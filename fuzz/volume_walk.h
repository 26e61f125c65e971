// Walks a volume as a DOS program walking the disk would: every directory listed and every
// file read through, a few levels deep, in pieces that do not line up with clusters. Shared
// by the fuzz targets of the image readers.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/fat_volume.h"

namespace volume_walk {

constexpr int MaxDepth = 4;
constexpr size_t MaxEntriesEach = 64;
// Directories that lead back to their ancestors make the tree endless: a budget of listings
// keeps one input's run short.
constexpr int MaxListings = 100;
inline int listings = 0;

inline void walk(pc::FatVolume& image, const pc::FatEntry* directory, int depth) {
    if (++listings > MaxListings) return;
    std::vector<pc::FatEntry> entries;
    if (image.list(directory, entries) != 0) return;
    if (entries.size() > MaxEntriesEach) entries.resize(MaxEntriesEach);
    std::vector<uint8_t> buffer(4096);
    for (const pc::FatEntry& entry : entries) {
        if (entry.name.empty()) std::abort(); // the reader leaves such entries out
        if (entry.directory()) {
            if (depth < MaxDepth && entry.name != "." && entry.name != "..")
                walk(image, &entry, depth + 1);
            continue;
        }
        pc::FatFile file = image.open(entry);
        // Reads in pieces that do not line up with clusters, up to a bound.
        uint32_t limit = entry.size < (1u << 20) ? entry.size : (1u << 20);
        for (uint32_t at = 0; at < limit; at += 3001) {
            uint32_t count = limit - at < 3001 ? limit - at : 3001;
            if (image.read(file, at, buffer.data(), count) != 0) break;
        }
    }
}

} // namespace volume_walk
