// Building archives for tests, sound and damaged, byte by byte, and preparing the
// program-wide state that the archive code works in.
#pragma once
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "support/test_machine.h"

// Takes the five heap blocks the installer's start-up takes (FontTable, PathBuffer,
// DecoderState, ReadBuffer, WriteBuffer) on the machine booted last, and clears the
// catalogue.
void allocate_archive_state();

// Opens a host file through DOS as the archive (ArchiveHandle); false when it cannot.
bool open_archive_file(const std::string& dos_name);

// The pieces of an archive. Fields that a damaged archive gets wrong are parameters.
struct HeaderFields {
    std::string name; // written into the 13-byte field, NUL-padded, cut at 13
    uint8_t method = 10;
    uint32_t compressed_size = 0;
    uint16_t date = 0x5A21; // 2025-01-01
    uint16_t time = 0x6000; // 12:00:00
    uint16_t crc = 0;
    uint32_t unpacked_size = 0;
};
std::string member_header(const HeaderFields& fields);
// A header and its packed bytes, the sizes filled in from them.
std::string member(const std::string& name, const std::string& packed, uint16_t crc,
                   uint32_t unpacked_size, uint16_t date = 0x5A21, uint16_t time = 0x6000);
std::string end_marker();
// An extended record; `declared_length` replaces the true length of the data when given.
std::string extended_record(uint8_t type, uint16_t file_number, const std::string& data,
                            int64_t declared_length = -1);
std::string closing_record();

// Tiny method-10 streams and what they decode to.
std::string packed_a();     // "a"
std::string packed_abab();  // "abab"
std::string packed_empty(); // no bytes

// CRC-16 of a whole text.
uint16_t crc_of_text(const std::string& bytes);

// Runs `body`, which is expected to end the process through exit_process; returns its status,
// or -1 when it returned normally.
template <typename Body> int exit_status_of(Body&& body) {
    try {
        body();
    } catch (const ProcessExit& exit) {
        return exit.status;
    }
    return -1;
}
