// The program's heap in PC memory: it runs out for real when small, and what is given back
// can be taken again.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"
#include "support/test_machine.h"

namespace {

TEST(Heap, RunsOutAndTakesBackWhatWasReleased) {
    boot_headless({.heap_bytes = 4096});
    // 1000 bytes take 63 paragraphs (1008 bytes): four fit in 4096, a fifth does not.
    void* blocks[4];
    for (void*& block : blocks) {
        block = heap_allocate(1000);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(in_pc_memory(block, 1000));
        EXPECT_EQ(far_address(block).offset, 0); // paragraph-aligned
        std::memset(block, 0xAB, 1000);
    }
    EXPECT_EQ(heap_allocate(1000), nullptr);
    EXPECT_EQ(heap_allocate(100), nullptr); // 64 bytes are left
    EXPECT_NE(heap_allocate(64), nullptr);

    heap_release(blocks[1]);
    heap_release(blocks[3]);
    EXPECT_EQ(heap_allocate(2000), nullptr); // two holes of 1008, not one of 2000
    heap_release(blocks[2]);
    void* big = heap_allocate(2000);
    EXPECT_EQ(big, blocks[1]); // first fit: the hole that begins earliest
    // Of the 3024 bytes freed, 2000 (125 paragraphs) went to the big block; 1024 are left.
    EXPECT_NE(heap_allocate(1000), nullptr);
    EXPECT_EQ(heap_allocate(32), nullptr);
    EXPECT_NE(heap_allocate(16), nullptr);
}

TEST(Heap, StartUpBlocksFitTheFullHeapAndNullIsIgnored) {
    boot_headless();
    for (uint32_t bytes : {6500u, 251u, 40214u, 32700u, 32700u})
        EXPECT_NE(heap_allocate(bytes), nullptr) << bytes;

    // Null gives nothing back: a heap with room for one block stays full, the block intact,
    // and the block itself is then released as ever.
    boot_headless({.heap_bytes = 1008});
    auto* only = static_cast<uint8_t*>(heap_allocate(1000));
    ASSERT_NE(only, nullptr);
    std::memset(only, 0xAB, 1000);
    heap_release(nullptr);
    EXPECT_EQ(heap_allocate(16), nullptr);
    EXPECT_EQ(only[0], 0xAB);
    EXPECT_EQ(only[999], 0xAB);
    heap_release(only);
    EXPECT_EQ(heap_allocate(1000), only);
}

} // namespace
