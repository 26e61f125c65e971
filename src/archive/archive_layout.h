// The records of a packed font archive: member headers, each followed by its packed bytes,
// the end marker 1Ah 00h, extended records, and the closing record FEh 00h. Every integer is
// little-endian and unsigned.
#pragma once
#include <cstdint>

constexpr uint8_t HeaderMarker = 0x1A;
constexpr uint8_t MethodEndOfMembers = 0;
constexpr uint8_t MethodCrunched = 10; // the only packing method the system unpacks
constexpr uint8_t RecordMarker = 0xFE;
constexpr uint8_t RecordClosing = 0;
constexpr uint8_t RecordDescription = 1;

constexpr uint16_t MemberHeaderBytes = 29;
constexpr uint16_t MemberNameBytes = 13;
constexpr uint16_t MemberNameMaxChars = 12;
constexpr uint16_t RecordHeaderBytes = 8;
// Record data that the catalogue keeps; a longer record is read past beyond this.
constexpr uint16_t RecordDataMaxBytes = 250;
constexpr uint16_t DescriptionMaxChars = 46;
// The tables hold 100 header offsets, the end marker's included.
constexpr uint16_t MaxMembers = 99;

#pragma pack(push, 1)
// One member header as it stands in the file.
struct MemberHeader {
    uint8_t marker;             // 1Ah
    uint8_t method;             // 10, or 0 in the end marker
    char name[MemberNameBytes]; // 8.3 name, NUL-terminated (a full 13 bytes gives 12)
    uint8_t compressed_size[4]; // packed bytes that follow the header
    uint8_t date[2];            // DOS date: year-1980 (7 bits), month (4), day (5)
    uint8_t time[2];            // DOS time: hours (5), minutes (6), seconds/2 (5)
    uint8_t crc[2];             // CRC-16 of the unpacked bytes
    uint8_t unpacked_size[4];
};
// An extended record's fixed part; Length data bytes follow.
struct ExtendedRecord {
    uint8_t marker;         // FEh
    uint8_t type;           // 0 closing, 1 description, others read past
    uint8_t file_number[2]; // member counted from 1; 0 = none
    uint8_t length[4];
};
#pragma pack(pop)
static_assert(sizeof(MemberHeader) == MemberHeaderBytes, "a MemberHeader is 29 bytes");
static_assert(sizeof(ExtendedRecord) == RecordHeaderBytes, "an ExtendedRecord is 8 bytes");

inline uint16_t read_le16(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}
inline uint32_t read_le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}
inline void write_le16(uint8_t* bytes, uint16_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}
inline void write_le32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

inline uint32_t compressed_size_of(const MemberHeader& h) {
    return read_le32(h.compressed_size);
}
inline uint32_t unpacked_size_of(const MemberHeader& h) {
    return read_le32(h.unpacked_size);
}
inline uint16_t date_of(const MemberHeader& h) {
    return read_le16(h.date);
}
inline uint16_t time_of(const MemberHeader& h) {
    return read_le16(h.time);
}
inline uint16_t crc_of(const MemberHeader& h) {
    return read_le16(h.crc);
}
