#include "archive/member_extraction.h"

#include <cstring>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/error_report.h"
#include "archive/file_replacement.h"
#include "archive/installer_buffers.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"

namespace {

// Writes one load of decoded bytes (unless there is no output file) and runs the CRC over
// it. Returns false when the write fell short.
bool write_load(int16_t output_handle, uint16_t produced, uint16_t* crc) {
    if (output_handle >= 0 &&
        dos_write(uint16_t(output_handle), WriteBuffer, produced) != int32_t(produced))
        return false;
    *crc = crc16_update(WriteBuffer, produced, *crc);
    return true;
}

void set_file_date_time(int16_t handle, const MemberHeader& header) {
    RegisterBlock r{};
    r.ax = make_word(0x57, 0x01);
    r.bx = uint16_t(handle);
    r.cx = time_of(header);
    r.dx = date_of(header);
    call_interrupt(0x21, &r, &r, 0);
}

} // namespace

UnpackResult unpack_member(uint16_t index, int16_t output_handle, MemberHeader* header,
                           uint16_t* crc) {
    *crc = 0;
    decoder_init(DecoderState);
    if (dos_seek(uint16_t(ArchiveHandle), MemberOffsetTable[index], SeekFromStart) == -1)
        return UnpackResult::ReadFailed;
    if (dos_read(uint16_t(ArchiveHandle), header, MemberHeaderBytes) != MemberHeaderBytes)
        return UnpackResult::ReadFailed;

    // All 32 bits count: a member may hold more packed bytes than a 16-bit sum reaches.
    const uint32_t compressed = compressed_size_of(*header);
    // Output beyond the size the header records is damage, and none of it is written: a
    // small member must not be able to fill the disk.
    const uint32_t unpacked = unpacked_size_of(*header);
    uint32_t written = 0;
    uint32_t handed_over = 0;
    uint16_t chunk_count = 0, chunk_position = 0;
    uint8_t last_input = compressed == 0 ? 1 : 0;
    int16_t finished = 0;
    while (!finished) {
        if (chunk_count == 0 && handed_over < compressed) {
            int32_t got = dos_read(uint16_t(ArchiveHandle), ReadBuffer, ChunkBytes);
            // The archive ended or failed under the member: nothing unread may reach the
            // decoder.
            if (got <= 0) return UnpackResult::ReadFailed;
            uint32_t left = compressed - handed_over;
            chunk_count = uint32_t(got) > left ? uint16_t(left) : uint16_t(got);
            chunk_position = 0;
            handed_over += chunk_count;
            last_input = handed_over == compressed ? 1 : 0;
        }
        uint16_t used = chunk_count, produced = ChunkBytes;
        finished = decoder_step(ReadBuffer + chunk_position, &used, WriteBuffer, &produced,
                                DecoderState, last_input);
        chunk_position = uint16_t(chunk_position + used);
        chunk_count = uint16_t(chunk_count - used);
        if (produced > unpacked - written) return UnpackResult::TooLong;
        written += produced;
        if (!write_load(output_handle, produced, crc)) return UnpackResult::WriteFailed;
        // A call that moved nothing: damaged data on which the decoder cannot reach the end
        // with the bytes it has. The data phase is over; the CRC decides.
        if (!finished && used == 0 && produced == 0) break;
    }
    return *crc == crc_of(*header) ? UnpackResult::Sound : UnpackResult::CrcMismatch;
}

int16_t extract_member(uint16_t index, const char* path, bool replace, AppearedQuestion ask) {
    if (blocks_replacement(path)) {
        report_error(ErrorCreating);
        return ExtractFailed;
    }
    char temporary[TemporaryNameBytes];
    int16_t output = create_temporary_beside(path, temporary);
    // A writable file in a directory the user cannot write: checked elsewhere, copied in
    // place (the narrower guarantee of file_replacement.h).
    bool in_place = false;
    // Only a file the user agreed to replace: a copy over one that appeared meanwhile would
    // replace it without consent.
    if (output < 0 && replace && file_exists(path) == 1) {
        output = create_temporary_elsewhere(temporary);
        in_place = output >= 0;
    }
    if (output < 0) {
        report_error(ErrorCreating);
        return ExtractFailed;
    }

    MemberHeader header;
    uint16_t crc = 0;
    UnpackResult result = unpack_member(index, output, &header, &crc);
    if (result == UnpackResult::Sound || result == UnpackResult::CrcMismatch)
        set_file_date_time(output, header);
    dos_close(uint16_t(output));

    if (result != UnpackResult::Sound) {
        dos_delete(temporary);
        report_error(result == UnpackResult::WriteFailed ? ErrorWriting : ErrorDataCorrupted);
        return ExtractFailed;
    }
    if (in_place) {
        int16_t error = copy_over(temporary, path, time_of(header), date_of(header));
        dos_delete(temporary);
        if (error) report_error(error);
        return error ? ExtractFailed : ExtractPlaced;
    }
    if (!replace && !move_to_free_name(temporary, path)) {
        // Only a name that is no longer free gets the question; any other failure is one.
        if (file_exists(path) != 1) {
            dos_delete(temporary);
            report_error(ErrorCreating);
            return ExtractFailed;
        }
        AppearedAnswer answer = ask ? ask(index) : AppearedAnswer::Keep;
        if (answer != AppearedAnswer::Replace) {
            dos_delete(temporary);
            return answer == AppearedAnswer::Stop ? ExtractStopped : ExtractKept;
        }
        if (blocks_replacement(path)) {
            dos_delete(temporary);
            report_error(ErrorCreating);
            return ExtractFailed;
        }
        replace = true;
    }
    if (replace && !move_into_place(temporary, path)) {
        dos_delete(temporary);
        report_error(ErrorCreating);
        return ExtractFailed;
    }
    return ExtractPlaced;
}
