#pragma once
// The decoder's fast loop: whole values, one after another, while the input and the room
// surely hold them, with the strings of the common lengths walked in a fixed number of steps.
// The resumable byte-wise path of decoder_step does everything else (part of the decoder).

#include <cstddef>
#include <cstdint>

#include "archive/decoder_block.h"
#include "archive/fast_paths.h"

// How the fast loop stopped:
// - declined: not started, at the member's first value, which defines nothing;
// - boundary: at a value boundary, for want of input or room, or because the dictionary has
//   just filled (the loop for a full dictionary takes over);
// - general: with a value read (current_value) that the general path expands: a string
//   longer than 16 bytes, a damaged chain, the member's end value, or the run stage without
//   room for what its counts may give;
// - slot: with a value out and recorded in the history, whose entry the general path
//   makes after a switch of mode.
enum class FastEnd { declined, boundary, general, slot };

// The input and room from which the general path hands over to the fast loop.
inline constexpr ptrdiff_t FastInput = 16;
inline constexpr ptrdiff_t FastRoom = 16;

// Runs from a value boundary with at least FastInput input bytes and FastRoom bytes of room,
// on the paths given. Leaves the scalar fields, in and out as the general path would at the
// same point.
FastEnd fast_values(decoder_block::Scalars& s, const uint8_t*& in, const uint8_t* in_end,
                    uint8_t*& out, uint8_t* out_end, uint8_t* state, const FastPaths& paths);
