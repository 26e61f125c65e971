/*
 * Hands out segment numbers from a fixed range and keeps the live blocks in a map sorted by
 * segment, an order the first-fit walk depends on.
 */
#include "pc/heap.h"

namespace pc {

void Heap::reset(uint16_t first, uint32_t bytes) {
    first_ = first;
    uint32_t paragraphs = bytes >> 4;
    if (paragraphs > 0x10000u - first) paragraphs = 0x10000u - first;
    end_ = uint16_t(first + paragraphs);
    blocks_.clear();
    paragraphs_in_use_ = 0;
}

uint16_t Heap::allocate(uint32_t bytes) {
    uint32_t need = (bytes + 15) >> 4;
    if (need == 0) need = 1;
    uint32_t candidate = first_;
    for (const auto& [segment, paragraphs] : blocks_) {
        // candidate is where the block before ends, so the difference is the gap: 1200h to 1203h
        // holds 3 paragraphs, 48 bytes.
        if (segment - candidate >= need) break;
        candidate = segment + paragraphs;
    }
    if (candidate + need > end_) return 0;
    blocks_[uint16_t(candidate)] = need;
    paragraphs_in_use_ += need;
    return uint16_t(candidate);
}

void Heap::release(uint16_t segment) {
    auto it = blocks_.find(segment);
    if (it == blocks_.end()) return;
    paragraphs_in_use_ -= it->second;
    blocks_.erase(it);
}

} // namespace pc
