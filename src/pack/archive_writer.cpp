/*
 * Builds an archive in memory as one growing byte vector. pack_member turns a source into a header
 * and packed bytes, and archive_bytes strings these together through the append functions;
 * write_archive does both for a list of sources. The append functions only add at the end and
 * don't check what came before, so the order of calls is the order in the archive. Input over a
 * limit throws std::invalid_argument, so no partial archive is returned.
 */
#include "pack/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/crc16.h"
#include "pack/encoder.h"

namespace {

// Pieces stay below 64 KiB because the length is passed as uint16_t, where 0x10000 would turn into
// 0. 70,000 bytes go as 32,768, 32,768 and 4,464; no data gives 0.
uint16_t crc_of(const std::vector<uint8_t>& data) {
    uint16_t crc = 0;
    for (size_t at = 0; at < data.size(); at += 0x8000) {
        size_t n = std::min<size_t>(0x8000, data.size() - at);
        crc = crc16_update(data.data() + at, uint16_t(n), crc);
    }
    return crc;
}

void append_bytes(std::vector<uint8_t>& archive, const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    archive.insert(archive.end(), p, p + count);
}

} // namespace

PackedMember pack_member(const MemberSource& source) {
    // This bound also keeps the memcpy into h.name within the field.
    if (source.name.size() > MemberNameMaxChars)
        throw std::invalid_argument("a member name has at most 12 characters: " + source.name);
    if (source.data.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("a member holds less than 4 GiB: " + source.name);
    // Starts zeroed, since the memcpy below copies the name without a terminator and leaves the
    // rest of the field alone.
    PackedMember member{};
    member.packed = pack_method10(source.data.data(), source.data.size());
    // Checked apart from the source size, as packing can make data longer: a literal can take 9
    // bits.
    if (member.packed.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("the packed data of a member is less than 4 GiB");
    MemberHeader& h = member.header;
    h.marker = HeaderMarker;
    h.method = MethodCrunched;
    std::memcpy(h.name, source.name.data(), source.name.size());
    write_le32(h.compressed_size, uint32_t(member.packed.size()));
    write_le16(h.date, source.date);
    write_le16(h.time, source.time);
    // The CRC covers the unpacked bytes, not the packed ones.
    write_le16(h.crc, crc_of(source.data));
    write_le32(h.unpacked_size, uint32_t(source.data.size()));
    return member;
}

void append_member(std::vector<uint8_t>& archive, const PackedMember& member) {
    // The struct goes out just as it lies in memory, so its layout is the archive's.
    append_bytes(archive, &member.header, sizeof member.header);
    append_bytes(archive, member.packed.data(), member.packed.size());
}

void append_end_marker(std::vector<uint8_t>& archive) {
    archive.push_back(HeaderMarker);
    archive.push_back(MethodEndOfMembers);
}

void append_description(std::vector<uint8_t>& archive, uint16_t file_number,
                        const std::string& text) {
    ExtendedRecord record{};
    record.marker = RecordMarker;
    record.type = RecordDescription;
    write_le16(record.file_number, file_number);
    write_le32(record.length, uint32_t(text.size()));
    append_bytes(archive, &record, sizeof record);
    append_bytes(archive, text.data(), text.size());
}

void append_closing_record(std::vector<uint8_t>& archive) {
    archive.push_back(RecordMarker);
    archive.push_back(RecordClosing);
}

std::vector<uint8_t> archive_bytes(const std::vector<PackedMember>& members,
                                   const std::vector<std::string>& descriptions) {
    if (members.size() > MaxMembers)
        throw std::invalid_argument("an archive holds at most 99 members");
    std::vector<uint8_t> archive;
    for (const PackedMember& m : members) append_member(archive, m);
    append_end_marker(archive);
    // Positions count from 0 and file numbers from 1: descriptions "" and "Serif" give one record,
    // with file number 2. Descriptions beyond the last member are ignored.
    for (size_t i = 0; i < descriptions.size() && i < members.size(); ++i)
        if (!descriptions[i].empty()) append_description(archive, uint16_t(i + 1), descriptions[i]);
    append_closing_record(archive);
    return archive;
}

std::vector<uint8_t> write_archive(const std::vector<MemberSource>& members) {
    std::vector<PackedMember> packed;
    std::vector<std::string> descriptions;
    packed.reserve(members.size());
    for (const MemberSource& source : members) {
        packed.push_back(pack_member(source));
        // Empty descriptions are pushed too, to keep both vectors in step.
        descriptions.push_back(source.description);
    }
    return archive_bytes(packed, descriptions);
}
