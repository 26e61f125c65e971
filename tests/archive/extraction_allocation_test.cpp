// Unpacking allocates nothing: every buffer was taken at start-up. The program's heap
// allocations are counted here by replacing the global operator new for this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "extraction_test_support.h"
#include "platform/file_services.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

// The replacements below are a matched malloc/free pair; the compiler cannot see that
// through the operators it knows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// Counts the allocations made while `body` runs.
template <typename Body> long allocations_during(Body&& body) {
    allocations = 0;
    counting = true;
    body();
    counting = false;
    return allocations;
}

TEST_F(Extraction, UnpackingAMemberAllocatesNothing) {
    // Several reads, several output loads, and a dictionary that fills up.
    std::string data = text_corpus(120000) + noise(60000);
    load(archive_of({source("BIG.FNT", data)}));
    MemberHeader header;
    uint16_t crc = 0;
    UnpackResult result = UnpackResult::ReadFailed;
    EXPECT_EQ(allocations_during([&] { result = unpack_member(0, -1, &header, &crc); }), 0);
    EXPECT_EQ(result, UnpackResult::Sound);
}

TEST_F(Extraction, UnpackingIntoAFileAllocatesNothing) {
    // The reads, the decoder, the writes and the CRC of every chunk. (Creating, renaming and
    // deleting by name happen once per member, outside this loop.)
    std::string data = text_corpus(120000) + noise(60000);
    load(archive_of({source("BIG.FNT", data)}));
    make_out();
    std::string path = dir_.dos_path("OUT\\BIG.FNT");
    int16_t output = dos_create(path.c_str(), 0);
    ASSERT_GE(output, 0);
    MemberHeader header;
    uint16_t crc = 0;
    UnpackResult result = UnpackResult::ReadFailed;
    EXPECT_EQ(allocations_during([&] { result = unpack_member(0, output, &header, &crc); }), 0);
    dos_close(uint16_t(output));
    EXPECT_EQ(result, UnpackResult::Sound);
    EXPECT_TRUE(read_host_file(out() / "BIG.FNT") == data);
}

} // namespace
