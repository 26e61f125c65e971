// A model of the method-10 decoder for the tests to compare the real one with, call by call:
// the method read as plainly as it can be, one bit reader, one byte of a string at a time,
// one entry of the replacement scan at a time, its state in named fields rather than a
// packed block. Slow, and meant to be obviously right rather than fast.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive/decoder.h"

// Unpacks a bit stream of values into bytes over calls of varying size, so that a faster decoder
// can be checked against it at each stop. A value is a single byte, a table entry standing for a
// string, or the end. Its string is stacked backwards and popped through a run-length stage; then
// the previous value and the string's first byte make a new entry. init comes first, then step
// repeatedly: resume_point says where the next call goes on, and compare_with_model compares the
// fields there.
struct ModelDecoder {
    // Without flags an entry number is stored with 256 added, and 7935 + 256 = 8191 is the largest
    // value 13 bits hold, so code_width never needs to pass 13.
    static constexpr unsigned Entries = 7935;

    unsigned code_width = 1, width_limit = 2, flagged_mode = 1, highest_entry = 0;
    unsigned first_byte = 0;
    // Positive values are entry numbers, negative ones the complement of a byte (-66 is byte 65).
    // 0 is the end value or, in previous_value, no value yet.
    int previous_value = 0, current_value = 0;
    unsigned scan_position = 1, stack_depth = 0, code_count = 0, history_position = 0;
    unsigned escape_pending = 0, run_remaining = 0, last_byte = 0;
    unsigned bit_position = 0, flag_bit = 0, bits_wanted = 0, resume_point = 0;
    // One slot more than there are entries: the longest chain allowed stacks 7935 suffixes and
    // then its first byte.
    uint8_t string_stack[Entries + 1] = {};
    int prefix_of[Entries + 1] = {};
    uint8_t suffix_of[Entries + 1] = {};
    uint8_t entry_age[Entries + 1] = {};
    uint8_t history[500] = {};
    // Values read since the model was made, the end value included (for the benchmarks'
    // instructions per value).
    size_t values_read = 0;

    // The entry tables need no clearing: with highest_entry at 0, no old entry can be reached
    // before it is written again. history must be cleared together with code_count, which is its
    // running sum.
    void init() {
        code_width = 1;
        width_limit = 2;
        flagged_mode = 1;
        highest_entry = 0;
        previous_value = 0;
        scan_position = 1;
        stack_depth = 0;
        code_count = 0;
        history_position = 0;
        escape_pending = 0;
        last_byte = 0;
        bit_position = 0;
        resume_point = 0;
        std::memset(history, 0, sizeof history);
    }

    // The entry number at which code_width must grow: at 9 bits, 512 with flags but 256 without,
    // because of the 256 added. The subtraction cannot wrap, since flags are dropped only after
    // 375 counted codes, when the width is already at least 9.
    static unsigned limit(unsigned width, unsigned flagged) {
        return flagged ? (1u << width) : (1u << width) - 256;
    }

    // Ages each entry it passes and stops at the first that falls to 0, or after a full circle,
    // when the lowest age seen wins. Ages of 2, 4, 1 become 1, 3, 0 and the third entry is the
    // victim. The next scan goes on behind the stopping place, so entries take turns.
    unsigned replacement_scan() {
        unsigned i = scan_position, best = 257, victim = 0;
        do {
            i = i >= Entries ? 1 : i + 1;
            if (entry_age[i] < best) {
                victim = i;
                best = entry_age[i];
            }
            --entry_age[i];
        } while (entry_age[i] != 0 && i != scan_position);
        scan_position = i;
        return victim;
    }

    // The same contract as decoder_step.
    int16_t step(const uint8_t* input, uint16_t* input_count, uint8_t* output,
                 uint16_t* output_count, uint8_t last_input) {
        const uint8_t* in = input;
        const uint8_t* const in_end = input + *input_count;
        uint8_t* out = output;
        uint8_t* const out_end = output + *output_count;
        int16_t result = 0;
        unsigned x = 0;

        // Some labels lie inside loops, so whatever is read behind a label must be kept in a
        // field. x can be a local because it is always set before it is read.
        switch (resume_point) {
        case 1:
            goto flag;
        case 2:
            goto start;
        case 3:
            goto pop;
        case 4:
            goto run;
        case 5:
            goto middle;
        case 6:
            goto end_bits;
        default:
            break;
        }
    boundary:
        if (out == out_end) {
            if (in == in_end && last_input) return finish(input, in, output, out, 1);
            resume_point = 0;
            return finish(input, in, output, out, 0);
        }
        bits_wanted = code_width;
        if (!flagged_mode) goto start;
    flag:
        if (in == in_end) {
            resume_point = 1;
            goto starved;
        }
        // Bits are taken from the low end of each byte. A set flag announces an entry number of
        // code_width bits, a clear one a plain byte of 8.
        flag_bit = *in & (1u << bit_position);
        if (flag_bit == 0) bits_wanted = 8;
        if (++bit_position == 8) {
            bit_position = 0;
            ++in;
        }
    start:
        if (in == in_end) {
            resume_point = 2;
            goto starved;
        }
        // Strictly more bits than wanted: a value that uses up the byte exactly must take the path
        // below, which moves on to the next byte.
        if (8 - bit_position > bits_wanted) {
            current_value = (*in >> bit_position) & ((1u << bits_wanted) - 1);
            bit_position += bits_wanted;
            goto complete;
        }
        {
            // From here until the value is complete, bit_position counts the bits still missing
            // and bits_wanted those already held. With 13 wanted from bit 6, 2 are taken and 11
            // are missing; a whole byte leaves 3 for end_bits.
            unsigned available = 8 - bit_position;
            current_value = *in++ >> bit_position;
            bit_position = bits_wanted - available;
            bits_wanted = available;
        }
        if (bit_position == 0) goto complete;
        if (bit_position < 8) goto end_bits;
    middle:
        if (in == in_end) {
            resume_point = 5;
            goto starved;
        }
        current_value |= *in++ << bits_wanted;
        bits_wanted += 8;
        bit_position -= 8;
        if (bit_position == 0) goto complete;
    end_bits:
        if (in == in_end) {
            resume_point = 6;
            goto starved;
        }
        // The byte is not used up, and bit_position, the number of bits just taken from it, is
        // also where the next value starts.
        current_value |= (*in & ((1u << bit_position) - 1)) << bits_wanted;
    complete:
        ++values_read;
        // Without flags, 65 becomes -191, which is byte 190; behind a clear flag, 65 becomes -66,
        // which is byte 65.
        if (!flagged_mode)
            current_value -= 256;
        else if (flag_bit == 0)
            current_value = -1 - current_value;
        if (current_value == 0) return finish(input, in_end, output, out, 1);
        {
            int c = current_value;
            stack_depth = 0;
            // An entry number above highest_entry skips the walk, and ~0 below gives the single
            // byte 255.
            if (c > static_cast<int>(highest_entry)) c = 0;
            while (c > 0) {
                // Damaged data can make a chain run in a circle; the bound on stack_depth ends it
                // and keeps a slot for the first byte.
                if (c > static_cast<int>(highest_entry) || stack_depth == Entries)
                    return finish(input, in_end, output, out, 1); // damaged
                entry_age[c] = 4;
                string_stack[stack_depth++] = suffix_of[c];
                c = prefix_of[c];
            }
            if (c == 0 && current_value > 0 && current_value <= static_cast<int>(highest_entry))
                return finish(input, in_end, output, out, 1); // a chain reaching the end value
            first_byte = static_cast<uint16_t>(~c);
            string_stack[stack_depth++] = static_cast<uint8_t>(first_byte);
        }
    pop:
        while (stack_depth > 0) {
            // Room is checked before a byte is popped, so none is lost. The table update then
            // waits for a later call, which is why current_value and first_byte are fields.
            if (out == out_end) {
                resume_point = 3;
                return finish(input, in, output, out, 0);
            }
            x = string_stack[--stack_depth];
            // 0x90 followed by 0 is the byte 0x90 itself; followed by n, it repeats last_byte n -
            // 1 times, so A, 0x90, 5 gives five A's. A literal 0x90 does not become last_byte.
            if (!escape_pending) {
                if (x == 0x90)
                    escape_pending = 1;
                else
                    *out++ = static_cast<uint8_t>(last_byte = x);
            } else if (x == 0) {
                *out++ = 0x90;
                escape_pending = 0;
            } else {
                run_remaining = x - 1;
            run:
                while (run_remaining > 0) {
                    if (out == out_end) {
                        resume_point = 4;
                        return finish(input, in, output, out, 0);
                    }
                    *out++ = static_cast<uint8_t>(last_byte);
                    --run_remaining;
                }
                escape_pending = 0;
            }
        }
        // The first value has no predecessor to extend, so it makes no entry and is not counted in
        // history.
        if (previous_value != 0) {
            code_count -= history[history_position];
            history[history_position] = current_value > 0;
            code_count += history[history_position];
            history_position = (history_position + 1) % 500;
            // history covers the last 500 values; once 375 of them are entry numbers, the flag bit
            // is dropped.
            unsigned want_flagged = code_count < 375;
            // This must precede the growth test below. At width 9 with 400 entries, dropping the
            // flags lowers the limit from 512 to 256, so the entry added next widens the code to
            // 10 bits.
            if (want_flagged != flagged_mode) {
                flagged_mode = want_flagged;
                width_limit = limit(code_width, flagged_mode);
            }
            unsigned entry;
            if (highest_entry < Entries) {
                entry = ++highest_entry;
                if (highest_entry >= width_limit) width_limit = limit(++code_width, flagged_mode);
            } else {
                entry = replacement_scan();
            }
            // The new entry is the previous string plus one byte. Its age of 2, against 4 for an
            // entry just used, makes it an earlier candidate for replacement.
            prefix_of[entry] = previous_value;
            suffix_of[entry] = static_cast<uint8_t>(first_byte);
            entry_age[entry] = 2;
        }
        previous_value = current_value;
        goto boundary;

    starved:
        result = last_input ? 1 : 0;
        return finish(input, in, output, out, result);
    }

    // The counts go into two fields of the model; step leaves the caller's input_count and
    // output_count unchanged.
    int16_t finish(const uint8_t* input, const uint8_t* in, uint8_t* output, uint8_t* out,
                   int16_t result) {
        last_input_count = static_cast<uint16_t>(in - input);
        last_output_count = static_cast<uint16_t>(out - output);
        return result;
    }

    uint16_t last_input_count = 0, last_output_count = 0;
};

// Steps the real decoder and the model side by side over one member in pieces and reports
// the first call on which they differ (result, counts, bytes written, or the fields that
// have a meaning where the call stopped), or an empty string. Piece sizes come from the two
// functions; both see exactly the same arguments.
template <typename InputPiece, typename RoomPiece>
const char* compare_with_model(const uint8_t* packed, size_t size, InputPiece input_piece,
                               RoomPiece room_piece, uint8_t* state, ModelDecoder& model,
                               size_t max_calls = 1u << 24) {
    decoder_init(state);
    model.init();
    // Past the largest room, a guard: bytes the step must not touch.
    constexpr size_t Guard = 8192;
    static uint8_t out_real[65536 + Guard], out_model[65536];
    static uint8_t untouched[Guard];
    std::memset(untouched, 0xA5, Guard);
    size_t pos = 0;
    for (size_t call = 0; call < max_calls; ++call) {
        size_t given = input_piece();
        // input_piece may return 0 but must stay within 65535, because the count is passed in 16
        // bits.
        if (given > size - pos) given = size - pos;
        size_t room = room_piece();
        if (room < 1) room = 1;
        if (room > 65535) room = 65535;
        uint16_t in_real = static_cast<uint16_t>(given), room_real = static_cast<uint16_t>(room);
        uint16_t in_model = in_real, room_model = room_real;
        // Set again on each later call that offers all the remaining bytes, not just once.
        uint8_t last = pos + given == size ? 1 : 0;
        // Bytes past the room must stay as they were: the fast loop stores whole words.
        std::memset(out_real + room, 0xA5, Guard);
        int16_t r1 = decoder_step(packed + pos, &in_real, out_real, &room_real, state, last);
        if (std::memcmp(out_real + room, untouched, Guard) != 0) return "written past the room";
        in_model = static_cast<uint16_t>(given);
        int16_t r2 = model.step(packed + pos, &in_model, out_model, &room_model, last);
        in_model = model.last_input_count;
        room_model = model.last_output_count;
        if (r1 != r2) return "result";
        if (in_real != in_model) return "input count";
        if (room_real != room_model) return "output count";
        if (std::memcmp(out_real, out_model, room_real) != 0) return "bytes";
        if (r1 == 1) return "";
        DecoderView v = decoder_view(state);
        const ModelDecoder& m = model;
        if (v.resume_point != m.resume_point) return "resume point";
        if (v.code_width != m.code_width || v.width_limit != m.width_limit ||
            v.flagged_mode != m.flagged_mode || v.highest_entry != m.highest_entry ||
            v.scan_position != m.scan_position || v.code_count != m.code_count ||
            v.history_position != m.history_position || v.escape_pending != m.escape_pending ||
            v.bit_position != m.bit_position || v.stack_depth != m.stack_depth)
            return "fields";
        if (v.previous_value != static_cast<int16_t>(m.previous_value)) return "previous value";
        // last_byte is compared only after a first value has been completed.
        if (m.previous_value != 0 && v.last_byte != m.last_byte) return "last byte";
        if (v.resume_point == 4 && v.run_remaining != m.run_remaining) return "run";
        // At these stops a value is either half read or not yet written out in full.
        if ((v.resume_point == 3 || v.resume_point == 4 || v.resume_point >= 5) &&
            v.current_value != static_cast<int16_t>(m.current_value))
            return "current value";
        if ((v.resume_point == 3 || v.resume_point == 4) && v.first_byte != m.first_byte)
            return "first byte";
        if (v.resume_point == 1 || v.resume_point == 2 || v.resume_point >= 5) {
            if (v.bits_wanted != m.bits_wanted) return "bits wanted";
            // At stop 1 the flag is still unread. Elsewhere only zero or nonzero counts, as the
            // model keeps the bit at its place in the byte.
            if (v.resume_point != 1 && m.flagged_mode && (v.flag_bit != 0) != (m.flag_bit != 0))
                return "flag";
        }
        // Input left unused is offered again at the start of the next piece.
        pos += in_real;
    }
    return "too many calls";
}
