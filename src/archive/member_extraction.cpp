/*
 * Unpacks an archive member to a temporary file and gives the contents their final name only when
 * the unpacker reports them sound. The unpacking works through the shared handle and buffers, so
 * two such calls must not overlap; the placing takes its unpacker as a function pointer and does
 * not depend on where the bytes come from. Once the temporary file exists, each way out either
 * moves it to the final name or deletes it.
 */
#include "archive/member_extraction.h"

#include "archive/member_unpacking.h"

#include <cstring>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/error_report.h"
#include "archive/file_replacement.h"
#include "archive/installer_buffers.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"

namespace {

// DOS function 5701h works on an open handle, so this has to run before the file is closed.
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
    if (dos_seek(uint16_t(ArchiveHandle), MemberOffsetTable[index], SeekFromStart) == -1)
        return UnpackResult::ReadFailed;
    if (dos_read(uint16_t(ArchiveHandle), header, MemberHeaderBytes) != MemberHeaderBytes)
        return UnpackResult::ReadFailed;
    auto read_chunk = [](const uint8_t** chunk) {
        *chunk = ReadBuffer;
        return dos_read(uint16_t(ArchiveHandle), ReadBuffer, ChunkBytes);
    };
    // A negative handle counts as success, which lets a member be checked without output; a short
    // write counts as failure.
    auto write_load = [output_handle](const uint8_t* load, uint16_t produced) {
        return output_handle < 0 ||
               dos_write(uint16_t(output_handle), load, produced) == int32_t(produced);
    };
    return unpack_data(*header, DecoderState, WriteBuffer, ChunkBytes, read_chunk, write_load, crc);
}

int16_t extract_member(uint16_t index, const char* path, bool replace, AppearedQuestion ask) {
    auto unpack_row = [](void*, uint16_t row, int16_t output, MemberHeader* header, uint16_t* crc) {
        return unpack_member(row, output, header, crc);
    };
    // The lambda captures nothing, so it converts to a plain function pointer and needs no
    // context.
    return extract_member_with(index, path, replace, ask, unpack_row, nullptr);
}

int16_t extract_member_with(uint16_t index, const char* path, bool replace, AppearedQuestion ask,
                            MemberUnpacker unpack, void* context) {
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
    UnpackResult result = unpack(context, index, output, &header, &crc);
    // The header has no initial value and may be unfilled after ReadFailed, so its date is used
    // only when decoding finished.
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
        // The copy leaves the temporary file behind even on success, so it goes before the error
        // is examined.
        dos_delete(temporary);
        if (error) report_error(error);
        return error ? ExtractFailed : ExtractPlaced;
    }
    // When this rename succeeds, replace stays false, the second move below is skipped and the
    // member counts as placed.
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
        // The check at the start ran before this file appeared, so it is repeated for the new one.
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
