#include "archive/decoder.h"

#include "archive/decoder_scan.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// Byte offsets of the fields in the block. The scalar fields are packed without gaps and
// little-endian; the arrays follow them.
constexpr size_t CodeWidthAt = 0;
constexpr size_t WidthLimitAt = 1;
constexpr size_t FlaggedModeAt = 3;
constexpr size_t HighestEntryAt = 4;
constexpr size_t FirstByteAt = 6;
constexpr size_t PreviousValueAt = 8;
constexpr size_t CurrentValueAt = 10;
constexpr size_t ScanPositionAt = 12;
constexpr size_t StackDepthAt = 14;
constexpr size_t CodeCountAt = 16;
constexpr size_t HistoryPositionAt = 18;
constexpr size_t EscapePendingAt = 20;
constexpr size_t RunRemainingAt = 22;
constexpr size_t LastByteAt = 24;
constexpr size_t BitPositionAt = 26;
constexpr size_t FlagBitAt = 28;
constexpr size_t BitsWantedAt = 30;
constexpr size_t ResumePointAt = 32;
constexpr size_t StringStackAt = 34;
constexpr size_t PrefixOfAt = 7970;
constexpr size_t SuffixOfAt = 23842;
constexpr size_t EntryAgeAt = 31778;
constexpr size_t HistoryAt = 39714;
static_assert(HistoryAt + 500 == DecoderStateSize);

constexpr unsigned LastEntry = DictionaryEntries;
constexpr unsigned StackBytes = 7936;    // the longest string: 7,935 entries and a literal
constexpr unsigned LongestRun = 255;     // bytes out for one byte of a string, at most
constexpr unsigned CopyBlock = 16;       // bytes copied at a time from the string
constexpr unsigned HistorySlots = 500;   // values remembered for the mode choice
constexpr unsigned PlainModeCodes = 375; // codes among them from which plain mode holds
constexpr unsigned EscapeByte = 0x90;
constexpr unsigned FreshAge = 2; // a newly defined entry
constexpr unsigned UsedAge = 4;  // an entry on the chain of a value just expanded

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put16(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// The entry number at which the code width grows: in plain mode literals take the 256
// lowest numbers of the code space.
unsigned limit_for(unsigned code_width, unsigned flagged_mode) {
    unsigned limit = 1u << code_width;
    return static_cast<uint16_t>(flagged_mode ? limit : limit - 256);
}

constexpr uint64_t LowBits = 0x0101010101010101ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

// The lowest flagged byte marks the first byte of w that is 0 (higher flags may be false).
uint64_t zero_bytes(uint64_t w) {
    return (w - LowBits) & ~w & HighBits;
}

// The first entry of the lowest age in round order after a full round; ages have all gone
// down by one, which keeps their order.
unsigned first_lowest(const uint8_t* entry_age, unsigned round_start) {
    uint8_t lowest = 255;
    for (unsigned k = 1; k <= LastEntry; ++k)
        lowest = entry_age[k] < lowest ? entry_age[k] : lowest;
    for (unsigned k = round_start; k <= LastEntry; ++k)
        if (entry_age[k] == lowest) return k;
    for (unsigned k = 1; k < round_start; ++k)
        if (entry_age[k] == lowest) return k;
    return round_start;
}

// Every age is at least 1 when a scan starts: all entries got age 2 when they were defined,
// before the dictionary was full, and the one entry whose age a scan takes to 0 is the
// victim, which gets age 2 at once. So an age runs out only where it was 1, the scan stops
// at the first entry of age 1, and that entry, of the lowest age visited, is the victim.
// Scans are mostly a few entries long, and their length is hard to predict, so eight ages
// are looked at a time.
[[gnu::always_inline]] inline unsigned scan_for_victim(uint8_t* entry_age,
                                                       unsigned& scan_position) {
    const unsigned start = scan_position;
    unsigned i = start; // the entry visited last
    unsigned visited = 0;
    while (visited < LastEntry) {
        if constexpr (std::endian::native == std::endian::little) {
            // Eight entries at once, while they neither pass entry 7,935 nor end the round.
            if (i + 8 <= LastEntry && visited + 8 < LastEntry) {
                uint64_t ages;
                std::memcpy(&ages, entry_age + i + 1, 8);
                uint64_t at_one = zero_bytes(ages ^ LowBits);
                // The entries up to the stop age (all eight if none stops); no age is 0, so
                // the subtraction borrows nothing.
                uint64_t visited_here = at_one ? at_one ^ (at_one - 1) : ~uint64_t{0};
                ages -= LowBits & visited_here;
                std::memcpy(entry_age + i + 1, &ages, 8);
                if (at_one) {
                    scan_position = i + 1 + static_cast<unsigned>(std::countr_zero(at_one)) / 8;
                    return scan_position;
                }
                i += 8;
                visited += 8;
                continue;
            }
        }
        i = (i >= LastEntry) ? 1 : i + 1;
        ++visited;
        uint8_t age = entry_age[i];
        entry_age[i] = static_cast<uint8_t>(age - 1);
        if (age == 1) {
            scan_position = i;
            return i;
        }
    }
    scan_position = i;
    return first_lowest(entry_age, start >= LastEntry ? 1 : start + 1);
}

} // namespace

unsigned replacement_scan(uint8_t* entry_age, unsigned& scan_position) {
    return scan_for_victim(entry_age, scan_position);
}

uint16_t decoder_state_size() {
    return DecoderStateSize;
}

void decoder_init(uint8_t* state) {
    state[CodeWidthAt] = 1;
    put16(state + WidthLimitAt, 2);
    state[FlaggedModeAt] = 1;
    put16(state + HighestEntryAt, 0);
    put16(state + PreviousValueAt, 0);
    put16(state + ScanPositionAt, 1);
    put16(state + StackDepthAt, 0);
    put16(state + CodeCountAt, 0);
    put16(state + HistoryPositionAt, 0);
    put16(state + EscapePendingAt, 0);
    // A member whose data begins with a run repeats 0, never a byte left by another member.
    put16(state + LastByteAt, 0);
    put16(state + BitPositionAt, 0);
    put16(state + ResumePointAt, at_boundary);
    std::memset(state + HistoryAt, 0, HistorySlots);
}

int16_t decoder_step(const uint8_t* input, uint16_t* input_count, uint8_t* output,
                     uint16_t* output_count, uint8_t* state, uint8_t last_input) {
    // mask[n] keeps the low n bits of a byte.
    uint8_t mask[9];
    mask[8] = 255;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    // The scalar fields live in locals for the call; the arrays are used in place.
    unsigned code_width = state[CodeWidthAt];
    unsigned width_limit = get16(state + WidthLimitAt);
    unsigned flagged_mode = state[FlaggedModeAt];
    unsigned highest_entry = get16(state + HighestEntryAt);
    unsigned first_byte = get16(state + FirstByteAt);
    int previous_value = static_cast<int16_t>(get16(state + PreviousValueAt));
    int current_value = static_cast<int16_t>(get16(state + CurrentValueAt));
    unsigned scan_position = get16(state + ScanPositionAt);
    unsigned stack_depth = get16(state + StackDepthAt);
    unsigned code_count = get16(state + CodeCountAt);
    unsigned history_position = get16(state + HistoryPositionAt);
    unsigned escape_pending = get16(state + EscapePendingAt);
    unsigned run_remaining = get16(state + RunRemainingAt);
    unsigned last_byte = get16(state + LastByteAt);
    unsigned bit_position = get16(state + BitPositionAt);
    unsigned flag_bit = get16(state + FlagBitAt);
    unsigned bits_wanted = get16(state + BitsWantedAt);
    unsigned resume_point = get16(state + ResumePointAt);

    uint8_t* const string_stack = state + StringStackAt;
    uint8_t* const prefix_of = state + PrefixOfAt; // 16-bit little-endian values
    uint8_t* const suffix_of = state + SuffixOfAt;
    uint8_t* const entry_age = state + EntryAgeAt;
    uint8_t* const history = state + HistoryAt;

    // The bytes left are in_end - in, the room left out_end - out.
    const uint8_t* in = input;
    const uint8_t* const in_end = input + *input_count;
    uint8_t* out = output;
    uint8_t* const out_end = output + *output_count;
    int16_t result = 0;
    unsigned x = 0;
    uint8_t string_scratch[StackBytes + CopyBlock]; // room for copying whole blocks

    switch (resume_point) {
    case at_flag_bit:
        goto flag_bit_point;
    case at_value_start:
        goto value_start_point;
    case in_string_output:
        goto string_output_point;
    case in_run_output:
        goto run_output_point;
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
        resume_point = at_boundary;
        goto suspend;
    }
    if (in_end - in >= 4) {
        // A whole value (flag and at most 13 bits from any bit position) lies within the next
        // three bytes: take it in one piece. Leaves the bit position and the bytes used as the
        // byte-by-byte reader below would.
        uint32_t window =
            (static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
             (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24)) >>
            bit_position;
        unsigned width = code_width;
        if (flagged_mode) {
            flag_bit = window & 1;
            if (flag_bit == 0) width = 8;
            window >>= 1;
            bit_position += 1;
        }
        current_value = static_cast<int>(window & ((1u << width) - 1));
        bit_position += width;
        in += bit_position >> 3;
        bit_position &= 7;
        goto value_complete;
    }
    bits_wanted = code_width;
    if (!flagged_mode) goto value_start_point;

flag_bit_point:
    if (in == in_end) {
        resume_point = at_flag_bit;
        goto out_of_input;
    }
    flag_bit = *in & (1u << bit_position);
    if (flag_bit == 0) bits_wanted = 8;
    if (++bit_position == 8) {
        bit_position = 0;
        ++in;
    }

value_start_point:
    if (in == in_end) {
        resume_point = at_value_start;
        goto out_of_input;
    }
    {
        unsigned available = 8 - bit_position;
        if (available > bits_wanted) {
            current_value = (*in >> bit_position) & mask[bits_wanted];
            bit_position += bits_wanted;
            goto value_complete;
        }
        current_value = *in >> bit_position;
        ++in;
        // From here bit_position counts the bits still to read and bits_wanted the bits
        // assembled, until the value is complete.
        bit_position = bits_wanted - available;
        bits_wanted = available;
        if (bit_position == 0) goto value_complete;
        if (bit_position < 8) goto value_end_point;
    }

value_middle_point:
    if (in == in_end) {
        resume_point = at_value_middle;
        goto out_of_input;
    }
    current_value |= *in << bits_wanted;
    ++in;
    bits_wanted += 8;
    bit_position -= 8;
    if (bit_position == 0) goto value_complete;

value_end_point:
    if (in == in_end) {
        resume_point = at_value_end;
        goto out_of_input;
    }
    // The byte stays the current one; the bits just read make its bit position.
    current_value |= (*in & mask[bit_position]) << bits_wanted;

value_complete:
    if (!flagged_mode) {
        current_value -= 256;
    } else if (flag_bit == 0) {
        current_value = -1 - current_value;
    }
    if (current_value == 0) {
        // The end of the member's data: whatever follows in the input counts as used.
        in = in_end;
        result = 1;
        goto finish;
    }

    // Expand the value: the chain gives the string from its last byte back to its first.
    // It is assembled top-down in working storage, and its first eight bytes also in a
    // register, so that in the common case (the string fits the room and holds no escape
    // byte) it goes straight out; otherwise it moves onto the block's stack, last byte at
    // index 0, and the run stage takes it from there.
    {
        int c = current_value;
        uint8_t* const top = string_scratch + StackBytes;
        uint8_t* const deepest = string_scratch + 1; // leaves a byte for the literal
        uint8_t* first = top;
        unsigned escape_seen = 0;
        uint64_t head = 0; // the string's first bytes, the first in the low byte
        if (c > static_cast<int>(highest_entry)) {
            c = 0; // names no entry: the byte 0xFF
        } else if (c > 0) {
            for (;;) {
                // A chain longer than the dictionary holds has run into a loop.
                if (first == deepest) goto damaged;
                entry_age[c] = UsedAge;
                uint8_t suffix = suffix_of[c];
                escape_seen |= suffix == EscapeByte;
                *--first = suffix;
                head = (head << 8) | suffix;
                c = static_cast<int16_t>(get16(prefix_of + 2 * c));
                if (static_cast<unsigned>(c - 1) >= highest_entry) break; // not an entry
            }
            // The chain ends in a literal; a prefix of 0 or above the highest entry comes
            // only from damaged data.
            if (c >= 0) goto damaged;
        }
        first_byte = static_cast<uint16_t>(~c);
        *--first = static_cast<uint8_t>(first_byte);
        head = (head << 8) | static_cast<uint8_t>(first_byte);
        escape_seen |= static_cast<uint8_t>(first_byte) == EscapeByte;
        const unsigned length = static_cast<unsigned>(top - first);
        const size_t room_left = static_cast<size_t>(out_end - out);
        if (!escape_pending && !escape_seen && length <= room_left) {
            // Whole words and blocks store faster than the exact count; the bytes past the
            // string lie within the room and are overwritten by what follows.
            if (std::endian::native == std::endian::little && length <= 8 && room_left >= 8) {
                std::memcpy(out, &head, 8);
            } else if (room_left >= length + CopyBlock) {
                for (unsigned k = 0; k < length; k += CopyBlock)
                    std::memcpy(out + k, first + k, CopyBlock);
            } else {
                std::memcpy(out, first, length);
            }
            out += length;
            last_byte = top[-1];
            stack_depth = 0;
        } else if (room_left >= length * LongestRun) {
            // Room for the string even if every byte of it were a run: the run stage can
            // work on it in place, first byte first.
            for (const uint8_t* p = first; p < top; ++p) {
                unsigned byte = *p;
                if (!escape_pending) {
                    if (byte == EscapeByte) {
                        escape_pending = 1;
                    } else {
                        *out++ = static_cast<uint8_t>(byte);
                        last_byte = byte;
                    }
                } else {
                    if (byte == 0) {
                        *out++ = EscapeByte;
                    } else {
                        std::memset(out, static_cast<int>(last_byte), byte - 1);
                        out += byte - 1;
                    }
                    escape_pending = 0;
                }
            }
            stack_depth = 0;
        } else {
            for (unsigned k = 0; k < length; ++k) string_stack[k] = top[-1 - static_cast<int>(k)];
            stack_depth = length;
        }
    }

string_output_point:
    while (stack_depth > 0) {
        if (out == out_end) {
            resume_point = in_string_output;
            goto suspend;
        }
        x = string_stack[--stack_depth];
        if (!escape_pending) {
            if (x == EscapeByte) {
                escape_pending = 1;
            } else {
                *out++ = static_cast<uint8_t>(x);
                last_byte = x;
            }
        } else if (x == 0) {
            *out++ = EscapeByte;
            escape_pending = 0;
        } else {
            run_remaining = x - 1;
        run_output_point:
            const unsigned room = static_cast<unsigned>(out_end - out);
            if (run_remaining <= room) {
                std::memset(out, static_cast<int>(last_byte), run_remaining);
                out += run_remaining;
                run_remaining = 0;
                escape_pending = 0;
            } else {
                std::memset(out, static_cast<int>(last_byte), room);
                out = out_end;
                run_remaining -= room;
                resume_point = in_run_output;
                goto suspend;
            }
        }
    }

    // Enter the dictionary; the member's first value defines nothing.
    if (previous_value != 0) {
        if (history[history_position] == 1) --code_count;
        unsigned is_code = current_value > 0 ? 1 : 0;
        history[history_position] = static_cast<uint8_t>(is_code);
        code_count += is_code;
        if (++history_position == HistorySlots) history_position = 0;

        unsigned want_flagged = code_count < PlainModeCodes ? 1 : 0;
        if (want_flagged != flagged_mode) {
            flagged_mode = want_flagged;
            width_limit = limit_for(code_width, flagged_mode);
        }

        unsigned entry;
        if (highest_entry < LastEntry) {
            entry = ++highest_entry;
            if (highest_entry >= width_limit) {
                ++code_width;
                width_limit = limit_for(code_width, flagged_mode);
            }
        } else {
            entry = scan_for_victim(entry_age, scan_position);
        }
        put16(prefix_of + 2 * entry, static_cast<uint16_t>(previous_value));
        suffix_of[entry] = static_cast<uint8_t>(first_byte);
        entry_age[entry] = FreshAge;
    }
    previous_value = current_value;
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
    put16(state + ResumePointAt, resume_point);

finish:
    state[CodeWidthAt] = static_cast<uint8_t>(code_width);
    put16(state + WidthLimitAt, width_limit);
    state[FlaggedModeAt] = static_cast<uint8_t>(flagged_mode);
    put16(state + HighestEntryAt, highest_entry);
    put16(state + FirstByteAt, first_byte);
    put16(state + PreviousValueAt, static_cast<uint16_t>(previous_value));
    put16(state + CurrentValueAt, static_cast<uint16_t>(current_value));
    put16(state + ScanPositionAt, scan_position);
    put16(state + StackDepthAt, stack_depth);
    put16(state + CodeCountAt, code_count);
    put16(state + HistoryPositionAt, history_position);
    put16(state + EscapePendingAt, escape_pending);
    put16(state + RunRemainingAt, run_remaining);
    put16(state + LastByteAt, last_byte);
    put16(state + BitPositionAt, bit_position);
    put16(state + FlagBitAt, flag_bit);
    put16(state + BitsWantedAt, bits_wanted);
    *input_count = static_cast<uint16_t>(in - input);
    *output_count = static_cast<uint16_t>(out - output);
    return result;
}

DecoderView decoder_view(const uint8_t* state) {
    DecoderView view{};
    view.code_width = state[CodeWidthAt];
    view.width_limit = get16(state + WidthLimitAt);
    view.flagged_mode = state[FlaggedModeAt];
    view.highest_entry = get16(state + HighestEntryAt);
    view.first_byte = get16(state + FirstByteAt);
    view.previous_value = static_cast<int16_t>(get16(state + PreviousValueAt));
    view.current_value = static_cast<int16_t>(get16(state + CurrentValueAt));
    view.scan_position = get16(state + ScanPositionAt);
    view.stack_depth = get16(state + StackDepthAt);
    view.code_count = get16(state + CodeCountAt);
    view.history_position = get16(state + HistoryPositionAt);
    view.escape_pending = get16(state + EscapePendingAt);
    view.run_remaining = get16(state + RunRemainingAt);
    view.last_byte = get16(state + LastByteAt);
    view.bit_position = get16(state + BitPositionAt);
    view.flag_bit = get16(state + FlagBitAt);
    view.bits_wanted = get16(state + BitsWantedAt);
    view.resume_point = get16(state + ResumePointAt);
    return view;
}
