#include "archive/decoder.h"

#include "archive/decoder_block.h"
#include "archive/decoder_fast_loop.h"
#include "archive/fast_paths.h"
#include "archive/method10.h"
#include "archive/replacement_search.h"

#include <cstddef>
#include <cstring>

using namespace decoder_block;

namespace {

constexpr unsigned ScratchBytes = LongestString + 16; // room to copy whole 16-byte blocks
constexpr unsigned CopyBlock = 16;

bool is_code_node(unsigned node) {
    return node - FirstCodeNode < LastEntry;
}

// The nodes that stay the same for the whole member, written before its first value.
void prepare_nodes(uint8_t* state) {
    uint8_t* suffix = state + SuffixAt;
    for (unsigned node = 0; node < FirstCodeNode - 1; ++node) {
        set_link(state, node, PadNode);
        suffix[node] = static_cast<uint8_t>(255 - node);
    }
    for (unsigned node = FirstCodeNode - 1; node < SentinelNode; ++node)
        set_link(state, node, SentinelNode);
    for (unsigned node = SentinelNode; node < PadNode; ++node) {
        set_link(state, node, node);
        // The fast loop compares ages up to 16 nodes past the last entry. Walks (of damaged
        // chains) give a sentinel the age of a used entry, and a new round does not age it.
        state[AgeAt + node] = 0;
    }
    static_assert(VictimStored != 0 && VictimStored != FillingUsedAge);
    for (unsigned node = PadNode; node < Nodes; ++node) {
        set_link(state, node, node + 1 < Nodes ? node + 1 : node);
        suffix[node] = 0;
    }
    set_first_walk(state, FirstWalk{});
}

// A string walked into scratch: its first byte at first (none when the chain is damaged),
// and the complement of the value that ended its chain.
struct Walked {
    uint8_t* first;
    unsigned first_byte;
};

// Walks the value's chain into scratch, its last byte just below top. Every entry on the
// chain gets the age of a used entry. first is null when the chain leaves the defined
// entries or is longer than any the dictionary can hold (damage).
Walked walk_string(int value, unsigned highest_entry, uint8_t* state, unsigned age_base,
                   unsigned position_node, uint8_t* top) {
    const uint8_t* suffix = state + SuffixAt;
    uint8_t* age = state + AgeAt;
    if (value > static_cast<int>(highest_entry)) {
        // Names no entry: the byte 0xFF.
        top[-1] = 0xFF;
        return {top - 1, 0xFFFF};
    }
    unsigned node = static_cast<unsigned>(value + 256);
    uint8_t* p = top;
    unsigned codes = 0;
    while (is_code_node(node)) {
        if (codes == LastEntry) return {nullptr, 0}; // a chain that has run into a loop
        age[node] = static_cast<uint8_t>(age_base + (node <= position_node));
        *--p = suffix[node];
        ++codes;
        node = link_of(state, node);
    }
    if (node >= FirstCodeNode - 1) return {nullptr, 0};
    *--p = suffix[node];
    return {p, 255 - node};
}

// The run stage's state as it passes from string to string.
struct RunStage {
    unsigned escape_pending;
    unsigned last_byte;
};

// Emits a whole string, first to just below top, at out: straight when it fits the room and
// holds no escape byte, through the run stage in place when the room holds it even if every
// byte were a run. Returns the new output position, or null (nothing done) when the room may
// not hold it: the string then goes out byte by byte.
[[gnu::noinline]] uint8_t* emit_whole(const uint8_t* first, const uint8_t* top, uint8_t* out,
                                      uint8_t* out_end, RunStage& run) {
    const unsigned length = static_cast<unsigned>(top - first);
    const size_t room_left = static_cast<size_t>(out_end - out);
    bool escape_seen = false;
    for (const uint8_t* q = first; q < top; ++q) escape_seen |= *q == EscapeByte;
    if (!run.escape_pending && !escape_seen && length <= room_left) {
        // Whole blocks store faster than the exact count; the bytes past the string lie
        // within the room and are overwritten by what follows.
        if (room_left >= length + CopyBlock) {
            for (unsigned k = 0; k < length; k += CopyBlock)
                std::memcpy(out + k, first + k, CopyBlock);
        } else {
            std::memcpy(out, first, length);
        }
        run.last_byte = top[-1];
        return out + length;
    }
    if (room_left < length * LongestRun) return nullptr;
    for (const uint8_t* q = first; q < top; ++q) {
        unsigned byte = *q;
        if (!run.escape_pending) {
            if (byte == EscapeByte) {
                run.escape_pending = 1;
            } else {
                *out++ = static_cast<uint8_t>(byte);
                run.last_byte = byte;
            }
        } else {
            if (byte == 0) {
                *out++ = EscapeByte;
            } else {
                std::memset(out, static_cast<int>(run.last_byte), byte - 1);
                out += byte - 1;
            }
            run.escape_pending = 0;
        }
    }
    return out;
}

// The second half of entering a value, once the history has recorded it: switch the mode if
// the history says so, then define (or redefine) one entry. current_value is the value,
// first_byte its string's first byte.
void enter_slot(Scalars& s, uint8_t* state) {
    unsigned want_flagged = s.code_count < PlainModeCodes ? 1 : 0;
    if (want_flagged != s.flagged_mode) {
        s.flagged_mode = want_flagged;
        s.width_limit = limit_for(s.code_width, s.flagged_mode);
    }
    uint8_t* const age = state + AgeAt;
    unsigned entry;
    const bool filling = s.highest_entry < LastEntry;
    if (filling) {
        entry = ++s.highest_entry;
        if (s.highest_entry >= s.width_limit) {
            ++s.code_width;
            s.width_limit = limit_for(s.code_width, s.flagged_mode);
        }
    } else {
        entry = replacement_search(age + 256, s.scan_position);
    }
    const unsigned node = entry + 256;
    set_link(state, node, static_cast<unsigned>(s.previous_value + 256));
    state[SuffixAt + node] = static_cast<uint8_t>(s.first_byte);
    age[node] = filling ? FillingFreshAge : stored_age(FreshAge, entry, s.scan_position);
    if (filling && entry == LastEntry) dictionary_filled(state);
    s.previous_value = s.current_value;
}

// What a value does once its string is out: record it in the history, switch the mode if
// the history says so, and define (or redefine) one entry. The member's first value defines
// nothing.
void enter_value(Scalars& s, uint8_t* state) {
    if (s.previous_value == 0) {
        s.previous_value = s.current_value;
        return;
    }
    // The ring holds only 0 and 1: the count follows without a branch.
    uint8_t* const slot = state + HistoryAt + s.history_position;
    const unsigned is_code = s.current_value > 0 ? 1 : 0;
    s.code_count = s.code_count + is_code - *slot;
    *slot = static_cast<uint8_t>(is_code);
    s.history_position = s.history_position + 1 == HistorySlots ? 0 : s.history_position + 1;
    enter_slot(s, state);
}

} // namespace

uint16_t decoder_state_size() {
    return DecoderStateSize;
}

void decoder_init(uint8_t* state) {
    Scalars s = load_scalars(state);
    s.code_width = 1;
    s.width_limit = 2;
    s.flagged_mode = 1;
    s.highest_entry = 0;
    s.previous_value = 0;
    s.scan_position = 1;
    s.stack_depth = 0;
    s.code_count = 0;
    s.history_position = 0;
    s.escape_pending = 0;
    // A member whose data begins with a run repeats 0, never a byte left by another member.
    s.last_byte = 0;
    s.bit_position = 0;
    s.resume_point = at_boundary;
    store_scalars(state, s);
    std::memset(state + HistoryAt, 0, HistorySlots);
}

int16_t decoder_step(const uint8_t* input, uint16_t* input_count, uint8_t* output,
                     uint16_t* output_count, uint8_t* state, uint8_t last_input) {
    // mask[n] keeps the low n bits of a byte.
    uint8_t mask[9];
    mask[8] = 255;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    // The scalar fields live in working storage for the call; the arrays are used in place.
    Scalars s = load_scalars(state);
    if (s.previous_value == 0) {
        // Nothing is defined before the member's first value.
        prepare_nodes(state);
    }

    // The bytes left are in_end - in, the room left out_end - out.
    const uint8_t* in = input;
    const uint8_t* const in_end = input + *input_count;
    uint8_t* out = output;
    uint8_t* const out_end = output + *output_count;
    int16_t result = 0;
    unsigned x = 0;
    // The string being emitted: its first byte at first, its last just below top. The block
    // keeps only how many of its bytes are still to go (stack_depth); a call that resumes
    // inside a string walks its chain again, since the dictionary does not change while a
    // string goes out.
    uint8_t scratch[ScratchBytes];
    uint8_t* const top = scratch + LongestString;
    uint8_t* first = top;

    switch (s.resume_point) {
    case at_flag_bit:
        goto flag_bit_point;
    case at_value_start:
        goto value_start_point;
    case in_string_output:
    case in_run_output:
        if (s.stack_depth > 0)
            first = walk_string(s.current_value, s.highest_entry, state, FillingUsedAge,
                                age_position_node(s.highest_entry, s.scan_position), top)
                        .first;
        if (s.resume_point == in_run_output) goto run_output_point;
        goto string_output_point;
    case at_value_middle:
        goto value_middle_point;
    case at_value_end:
        goto value_end_point;
    default:
        goto value_boundary;
    }

value_boundary:
    if (out == out_end) {
        if (in == in_end && last_input) {
            result = 1;
            goto finish;
        }
        s.resume_point = at_boundary;
        goto suspend;
    }
    if (in_end - in >= FastInput && out_end - out >= FastRoom) {
        switch (fast_values(s, in, in_end, out, out_end, state, ActivePaths)) {
        case FastEnd::declined:
            break;
        case FastEnd::boundary:
            goto value_boundary;
        case FastEnd::slot:
            enter_slot(s, state);
            goto value_boundary;
        case FastEnd::general:
            goto expand_value;
        }
    }
    if (in_end - in >= 4) {
        // A whole value (flag and at most 13 bits from any bit position) lies within the next
        // three bytes: take it in one piece. Leaves the bit position and the bytes used as the
        // byte-by-byte reader below would.
        uint32_t window =
            (static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
             (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24)) >>
            s.bit_position;
        unsigned width = s.code_width;
        if (s.flagged_mode) {
            s.flag_bit = window & 1;
            if (s.flag_bit == 0) width = 8;
            window >>= 1;
            s.bit_position += 1;
        }
        s.current_value = static_cast<int>(window & ((1u << width) - 1));
        s.bit_position += width;
        in += s.bit_position >> 3;
        s.bit_position &= 7;
        goto value_complete;
    }
    s.bits_wanted = s.code_width;
    if (!s.flagged_mode) goto value_start_point;

flag_bit_point:
    if (in == in_end) {
        s.resume_point = at_flag_bit;
        goto out_of_input;
    }
    s.flag_bit = *in & (1u << s.bit_position);
    if (s.flag_bit == 0) s.bits_wanted = 8;
    if (++s.bit_position == 8) {
        s.bit_position = 0;
        ++in;
    }

value_start_point:
    if (in == in_end) {
        s.resume_point = at_value_start;
        goto out_of_input;
    }
    {
        unsigned available = 8 - s.bit_position;
        if (available > s.bits_wanted) {
            s.current_value = (*in >> s.bit_position) & mask[s.bits_wanted];
            s.bit_position += s.bits_wanted;
            goto value_complete;
        }
        s.current_value = *in >> s.bit_position;
        ++in;
        // From here bit_position counts the bits still to read and bits_wanted the bits
        // assembled, until the value is complete.
        s.bit_position = s.bits_wanted - available;
        s.bits_wanted = available;
        if (s.bit_position == 0) goto value_complete;
        if (s.bit_position < 8) goto value_end_point;
    }

value_middle_point:
    if (in == in_end) {
        s.resume_point = at_value_middle;
        goto out_of_input;
    }
    s.current_value |= *in << s.bits_wanted;
    ++in;
    s.bits_wanted += 8;
    s.bit_position -= 8;
    if (s.bit_position == 0) goto value_complete;

value_end_point:
    if (in == in_end) {
        s.resume_point = at_value_end;
        goto out_of_input;
    }
    // The byte stays the current one; the bits just read make its bit position.
    s.current_value |= (*in & mask[s.bit_position]) << s.bits_wanted;

value_complete:
    if (!s.flagged_mode) {
        s.current_value -= 256;
    } else if (s.flag_bit == 0) {
        s.current_value = -1 - s.current_value;
    }
    if (s.current_value == 0) {
        // The end of the member's data: whatever follows in the input counts as used.
        in = in_end;
        result = 1;
        goto finish;
    }

expand_value:
    // The string goes straight out when it fits the room and holds no escape byte; through
    // the run stage in place when the room holds it even if every byte were a run; else
    // byte by byte from string_output_point, which can stop and resume anywhere.
    {
        Walked walked = walk_string(s.current_value, s.highest_entry, state, FillingUsedAge,
                                    age_position_node(s.highest_entry, s.scan_position), top);
        if (!walked.first) goto damaged;
        first = walked.first;
        s.first_byte = walked.first_byte;
        RunStage run{s.escape_pending, s.last_byte};
        uint8_t* const emitted = emit_whole(first, top, out, out_end, run);
        if (emitted) {
            out = emitted;
            s.escape_pending = run.escape_pending;
            s.last_byte = run.last_byte;
            s.stack_depth = 0;
        } else {
            s.stack_depth = static_cast<unsigned>(top - first);
        }
    }

string_output_point:
    while (s.stack_depth > 0) {
        if (out == out_end) {
            s.resume_point = in_string_output;
            goto suspend;
        }
        x = top[-static_cast<int>(s.stack_depth)];
        --s.stack_depth;
        if (!s.escape_pending) {
            if (x == EscapeByte) {
                s.escape_pending = 1;
            } else {
                *out++ = static_cast<uint8_t>(x);
                s.last_byte = x;
            }
        } else if (x == 0) {
            *out++ = EscapeByte;
            s.escape_pending = 0;
        } else {
            s.run_remaining = x - 1;
        run_output_point:
            const unsigned room = static_cast<unsigned>(out_end - out);
            if (s.run_remaining <= room) {
                std::memset(out, static_cast<int>(s.last_byte), s.run_remaining);
                out += s.run_remaining;
                s.run_remaining = 0;
                s.escape_pending = 0;
            } else {
                std::memset(out, static_cast<int>(s.last_byte), room);
                out = out_end;
                s.run_remaining -= room;
                s.resume_point = in_run_output;
                goto suspend;
            }
        }
    }

    enter_value(s, state);
    goto value_boundary;

out_of_input:
    // Without more input to come, a partly read value is dropped and the data ends here.
    if (last_input) {
        result = 1;
        goto finish;
    }
    goto suspend;

damaged:
    // Treat the data as complete: the CRC comparison then rejects the member.
    in = in_end;
    result = 1;
    goto finish;

suspend:
    result = 0;

finish:
    // After a result of 1 the block serves again only after decoder_init; storing the
    // fields anyway keeps the view meaningful.
    store_scalars(state, s);
    *input_count = static_cast<uint16_t>(in - input);
    *output_count = static_cast<uint16_t>(out - output);
    return result;
}

DecoderView decoder_view(const uint8_t* state) {
    DecoderView view{};
#define KIV_VIEW_FIELD(name, type) view.name = read_field<type>(state + offset_of(Field::name));
    KIV_DECODER_SCALARS(KIV_VIEW_FIELD)
#undef KIV_VIEW_FIELD
    return view;
}
