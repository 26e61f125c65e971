#pragma once
// The method-10 decoder: a resumable dictionary decoder with a run-length stage behind it.
// Everything that outlives a call lives in the caller's DecoderState block; the decoder
// allocates nothing and touches no other data.

#include <cstdint>

// Size of the block the caller allocates for a DecoderState.
inline constexpr uint16_t DecoderStateSize = 40214;

// Where the next decoder_step continues; stored in the block when a call is suspended.
enum ResumePoint : uint16_t {
    at_boundary = 0,      // between two values, for want of output room
    at_flag_bit = 1,      // before a value's flag bit, for want of input
    at_value_start = 2,   // before a value's first bits, for want of input
    in_string_output = 3, // string bytes still on the stack, for want of output room
    in_run_output = 4,    // copies of a run still owed, for want of output room
    at_value_middle = 5,  // 8 or more bits of a value still to read, for want of input
    at_value_end = 6,     // 1 to 7 bits of a value still to read, for want of input
};

// Returns DecoderStateSize (40,214).
uint16_t decoder_state_size();

// Prepares the block for a new member.
void decoder_init(uint8_t* state);

// Decodes from input into output until the input is used up, the output room is full or the
// member's data ends. On entry *input_count is the number of packed bytes at input and
// *output_count the room at output (at least 1); on return they are the bytes used and the
// bytes written. A byte only partly read does not count as used: the caller passes it again
// first. last_input is 1 when no packed bytes of the member follow those given.
// Returns 1 when the member's data is complete, 0 when suspended.
//
// Bounds: it reads at most *input_count bytes from input and writes at most *output_count
// bytes to output, whatever the data says; it touches no memory but those two ranges and the
// state block. On return *input_count and *output_count never exceed what was given.
//
// Damaged data: any bytes decode without fault, and a member's data given to its end
// (last_input 1) always ends in a call that returns 1, damaged or not. A dictionary chain
// that loops or reaches an entry not yet defined ends the data there: the call returns 1 as
// for a complete member, with all its input counted as used. The decoder does not say that
// data was damaged: the caller finds it by the CRC and the size the member's header records.
//
// It never allocates, never blocks and keeps nothing outside the block: members may be
// decoded in turn, or side by side with a block each.
int16_t decoder_step(const uint8_t* input, uint16_t* input_count, uint8_t* output,
                     uint16_t* output_count, uint8_t* state, uint8_t last_input);

// The block's scalar fields in their order: name and type. They are packed without gaps from
// the block's first byte, little-endian; this one list gives their offsets, the decoder's
// loads and stores and the view below.
#define KIV_DECODER_SCALARS(FIELD)                                                                 \
    FIELD(code_width, uint8_t)                                                                     \
    FIELD(width_limit, uint16_t)                                                                   \
    FIELD(flagged_mode, uint8_t)                                                                   \
    FIELD(highest_entry, uint16_t)                                                                 \
    FIELD(first_byte, uint16_t)                                                                    \
    FIELD(previous_value, int16_t)                                                                 \
    FIELD(current_value, int16_t)                                                                  \
    FIELD(scan_position, uint16_t)                                                                 \
    FIELD(stack_depth, uint16_t)                                                                   \
    FIELD(code_count, uint16_t)                                                                    \
    FIELD(history_position, uint16_t)                                                              \
    FIELD(escape_pending, uint16_t)                                                                \
    FIELD(run_remaining, uint16_t)                                                                 \
    FIELD(last_byte, uint16_t)                                                                     \
    FIELD(bit_position, uint16_t)                                                                  \
    FIELD(flag_bit, uint16_t)                                                                      \
    FIELD(bits_wanted, uint16_t)                                                                   \
    FIELD(resume_point, uint16_t)

// A read-only copy of the block's scalar fields, so that tests and tools can see the states
// the decoder went through (dictionary full, scan wrapped, plain mode and back).
struct DecoderView {
#define KIV_VIEW_FIELD(name, type) type name;
    KIV_DECODER_SCALARS(KIV_VIEW_FIELD)
#undef KIV_VIEW_FIELD
};

DecoderView decoder_view(const uint8_t* state);
