/*
 * Packs the source piece by piece: each piece goes through the CRC and the packer, and the packed
 * bytes are written before the next read. The sizes and the CRC are known only at the end, so the
 * header goes out first with zeros in those fields and is later written over itself. The archive
 * must therefore allow seeking, and an early return leaves in place what was already written.
 */
#include "pack/member_stream.h"

#include <cstring>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/crc16.h"
#include "pack/encoder.h"
#include "platform/file_services.h"

namespace {

// Fits the 16-bit counts that the DOS calls and the CRC update take.
constexpr uint16_t Piece = 32768;
constexpr uint64_t LargestMember = 0xFFFFFFFFu;

// A longer buffer goes out in pieces: 70000 bytes as 32768, 32768 and 4464. A short write counts
// as a failure, and an empty buffer succeeds without a call.
bool write_bytes(uint16_t handle, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += Piece) {
        uint16_t n = static_cast<uint16_t>(count - at < Piece ? count - at : Piece);
        if (dos_write(handle, bytes + at, n) != n) return false;
    }
    return true;
}

} // namespace

StreamResult stream_member(uint16_t archive, uint16_t source, const std::string& name,
                           uint16_t date, uint16_t time) {
    MemberHeader header{};
    header.marker = HeaderMarker;
    header.method = MethodCrunched;
    std::memcpy(header.name, name.data(),
                name.size() < MemberNameMaxChars ? name.size() : MemberNameMaxChars);
    write_le16(header.date, date);
    write_le16(header.time, time);

    // Moving by 0 from the current position only tells where the header will lie.
    int32_t header_at = dos_seek(archive, 0, 1);
    if (header_at < 0) return StreamResult::WriteFailed;
    if (!write_bytes(archive, reinterpret_cast<const uint8_t*>(&header), sizeof header))
        return StreamResult::WriteFailed;

    Method10Packer packer;
    std::vector<uint8_t> raw(Piece), packed;
    packed.reserve(Piece * 2);
    uint64_t unpacked = 0, packed_total = 0;
    uint16_t crc = 0;
    for (;;) {
        int32_t got = dos_read(source, raw.data(), Piece);
        if (got < 0) return StreamResult::ReadFailed;
        if (got == 0) break;
        unpacked += static_cast<uint32_t>(got);
        // Tested on the 64-bit total, before the cast to the header's 32-bit field could cut it.
        if (unpacked > LargestMember) return StreamResult::TooLarge;
        crc = crc16_update(raw.data(), static_cast<uint16_t>(got), crc);
        packer.feed(raw.data(), static_cast<size_t>(got), packed);
        if (!write_bytes(archive, packed.data(), packed.size())) return StreamResult::WriteFailed;
        packed_total += packed.size();
        packed.clear();
    }
    // The packer may still hold bytes back, so this last output must be written and counted too.
    packer.finish(packed);
    if (!write_bytes(archive, packed.data(), packed.size())) return StreamResult::WriteFailed;
    packed_total += packed.size();
    if (packed_total > LargestMember) return StreamResult::TooLarge;

    write_le32(header.compressed_size, static_cast<uint32_t>(packed_total));
    write_le16(header.crc, crc);
    write_le32(header.unpacked_size, static_cast<uint32_t>(unpacked));
    if (dos_seek(archive, static_cast<uint32_t>(header_at), 0) < 0 ||
        !write_bytes(archive, reinterpret_cast<const uint8_t*>(&header), sizeof header) ||
        dos_seek(archive, 0, 2) < 0)
        return StreamResult::WriteFailed;
    return StreamResult::Sound;
}
