#pragma once
// The method-10 encoder: the exact inverse of the decoder in src/archive/decoder.h. A
// run-length stage first, then a dictionary coder that keeps its own copy of the decoder's
// dictionary, ages, history and code widths, so that both sides define, age and replace the
// same entries value by value.

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs size bytes at data (size 0 allowed) and returns the member's packed data, ended by
// the end value. The packer may allocate; only unpacking must not.
std::vector<uint8_t> pack_method10(const uint8_t* data, size_t size);

// The run-length stage alone: a run of 3 or more copies of a byte b (not 0x90) becomes b,
// 0x90, count; a byte 0x90 becomes 0x90, 0x00. Exposed for tests.
std::vector<uint8_t> encode_runs(const uint8_t* data, size_t size);
