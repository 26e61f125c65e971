#pragma once
// The method-10 encoder: the exact inverse of the decoder in src/archive/decoder.h. A
// run-length stage first, then a dictionary coder that keeps its own copy of the decoder's
// dictionary, ages, history and code widths, so that both sides define, age and replace the
// same entries value by value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Packs one member whose bytes come piece by piece, giving its packed data piece by piece;
// its memory stays the same whatever the member's size. Each value names the longest
// string the decoder knows at that point.
class Method10Packer {
  public:
    Method10Packer();
    ~Method10Packer();
    Method10Packer(const Method10Packer&) = delete;
    Method10Packer& operator=(const Method10Packer&) = delete;

    // Takes the next size bytes of the member and appends to packed what can be packed of
    // them so far.
    void feed(const uint8_t* data, size_t size, std::vector<uint8_t>& packed);
    // Packs what is left, ends the data with the end value and appends the last bits.
    void finish(std::vector<uint8_t>& packed);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Packs size bytes at data (size 0 allowed) in one piece and returns the member's packed
// data, ended by the end value.
std::vector<uint8_t> pack_method10(const uint8_t* data, size_t size);

// The run-length stage alone: a run of 3 or more copies of a byte b (not 0x90) becomes b,
// 0x90, count; a byte 0x90 becomes 0x90, 0x00. Exposed for tests.
std::vector<uint8_t> encode_runs(const uint8_t* data, size_t size);

// The run-length stage piece by piece: runs that go on across pieces are sent whole.
// A long run sends its whole chunks as it goes, so that memory stays bounded.
struct RunEncoder {
    uint8_t run_byte = 0;
    size_t run_length = 0;  // copies held back; 0: no run pending
    bool head_sent = false; // the run's first byte and whole chunks are already out

    // Appends to out what data gives, holding back the run that may go on.
    void feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    // Sends the run held back.
    void finish(std::vector<uint8_t>& out);

  private:
    uint8_t* end_run(uint8_t* out);
    uint8_t* send_long_run(uint8_t* out);
};
