// The one unpacking loop of a member's data, on any source of packed bytes and any sink of
// decoded loads: the extraction reads the archive through DOS into its buffers, kivpak's
// parallel workers read bytes held in memory, each with its own decoder block.
#pragma once
#include <cstdint>

#include "archive/archive_layout.h"
#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/member_extraction.h"

// Feeds the member's packed bytes through the decoder (state) into loads of up to
// `load_room` bytes at `load`, runs the CRC over each load into `crc` and hands it to
// write_load, as unpack_member describes. read_chunk(&bytes) gives the next piece of packed
// data (at most 65,535 bytes) and its size, 0 or less when the archive ended or failed;
// write_load(load, count) is false when the write fell short.
template <typename ReadChunk, typename WriteLoad>
UnpackResult unpack_data(const MemberHeader& header, uint8_t* state, uint8_t* load,
                         uint16_t load_room, ReadChunk&& read_chunk, WriteLoad&& write_load,
                         uint16_t* crc) {
    *crc = 0;
    decoder_init(state);
    // All 32 bits count: a member may hold more packed bytes than a 16-bit sum reaches.
    const uint32_t compressed = compressed_size_of(header);
    // Output beyond the size the header records is damage, and none of it is written: a
    // small member must not be able to fill the disk.
    const uint32_t unpacked = unpacked_size_of(header);
    uint32_t written = 0;
    uint32_t handed_over = 0;
    const uint8_t* chunk = nullptr;
    uint16_t chunk_count = 0;
    uint8_t last_input = compressed == 0 ? 1 : 0;
    int16_t finished = 0;
    while (!finished) {
        if (chunk_count == 0 && handed_over < compressed) {
            const int32_t got = read_chunk(&chunk);
            // The archive ended or failed under the member: nothing unread may reach the
            // decoder.
            if (got <= 0) return UnpackResult::ReadFailed;
            const uint32_t left = compressed - handed_over;
            chunk_count = uint32_t(got) > left ? uint16_t(left) : uint16_t(got);
            handed_over += chunk_count;
            last_input = handed_over == compressed ? 1 : 0;
        }
        uint16_t used = chunk_count, produced = load_room;
        finished = decoder_step(chunk, &used, load, &produced, state, last_input);
        chunk += used;
        chunk_count = uint16_t(chunk_count - used);
        if (produced > unpacked - written) return UnpackResult::TooLong;
        written += produced;
        *crc = crc16_update(load, produced, *crc);
        if (!write_load(load, produced)) return UnpackResult::WriteFailed;
        // A call that moved nothing: damaged data on which the decoder cannot reach the end
        // with the bytes it has. The data phase is over; the CRC decides.
        if (!finished && used == 0 && produced == 0) break;
    }
    return *crc == crc_of(header) ? UnpackResult::Sound : UnpackResult::CrcMismatch;
}
