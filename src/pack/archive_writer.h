// Writing packed font archives: each member packed by method 10 behind its header, the end
// marker, a description record for each member that has a description, and the closing
// record, so that the installer reads the archive as it reads one from the wild.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_layout.h"

// A file to be stored as a member.
struct MemberSource {
    std::string name;  // the stored name, at most 12 characters
    uint16_t date = 0; // DOS date and time of the file
    uint16_t time = 0;
    std::vector<uint8_t> data; // the unpacked bytes
    std::string description;   // the description record's text; empty for none
};

// A member as it will stand in the archive: its header (sizes and CRC filled in) and its
// packed bytes.
struct PackedMember {
    MemberHeader header;
    std::vector<uint8_t> packed;
};

// Packs one member by method 10 and fills in its header.
PackedMember pack_member(const MemberSource& source);

// The bytes of a whole archive of already packed members. `descriptions[i]` belongs to
// member i (file number i + 1); an empty one gets no record. `descriptions` may be shorter
// than `members`.
std::vector<uint8_t> archive_bytes(const std::vector<PackedMember>& members,
                                   const std::vector<std::string>& descriptions);

// Packs every member and lays the archive out.
std::vector<uint8_t> write_archive(const std::vector<MemberSource>& members);

// The record pieces on their own, for callers that lay out an archive themselves.
void append_member(std::vector<uint8_t>& archive, const PackedMember& member);
void append_end_marker(std::vector<uint8_t>& archive);
void append_description(std::vector<uint8_t>& archive, uint16_t file_number,
                        const std::string& text);
void append_closing_record(std::vector<uint8_t>& archive);
