// The program's heap in conventional memory: paragraph-aligned blocks taken first fit from
// a region whose size a test can set, so that running out happens for real.
#pragma once
#include <cstdint>
#include <map>

namespace pc {

class Heap {
  public:
    // Manages `bytes` (rounded down to whole paragraphs) from segment `first`.
    void reset(uint16_t first, uint32_t bytes);
    // The segment of a new block of at least `bytes`, or 0 when no free run is large enough.
    uint16_t allocate(uint32_t bytes);
    // Gives a block back; a segment that is not the start of a live block is ignored.
    void release(uint16_t segment);
    uint32_t bytes_in_use() const { return paragraphs_in_use_ << 4; }
    uint32_t capacity() const { return uint32_t(end_ - first_) << 4; }
    int live_blocks() const { return int(blocks_.size()); }

  private:
    uint16_t first_ = 0, end_ = 0;
    std::map<uint16_t, uint32_t> blocks_; // segment -> paragraphs
    uint32_t paragraphs_in_use_ = 0;
};

} // namespace pc
