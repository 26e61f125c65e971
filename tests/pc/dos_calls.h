// INT 21h calls as a DOS program makes them, for the tests of the emulated DOS: names are
// put into the machine's memory and handed over by segment:offset.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "pc/machine.h"

namespace dos_calls {

// Conventional memory the tests use for names and buffers (the heap's region, which these
// tests leave alone).
constexpr uint16_t NameSegment = 0x2000;
constexpr uint16_t SecondNameSegment = 0x2100;
constexpr uint16_t BufferSegment = 0x3000;

inline void put_text(uint16_t segment, const std::string& text) {
    uint8_t* p = pc::machine().at(segment, 0);
    std::memcpy(p, text.c_str(), text.size() + 1);
}

inline std::string text_at(uint16_t segment, uint16_t offset) {
    return reinterpret_cast<const char*>(pc::machine().at(segment, offset));
}

inline bool carry(const pc::Registers& r) {
    return (r.flags & pc::CarryFlag) != 0;
}

inline pc::Registers int21(pc::Registers r) {
    r.flags = pc::InterruptFlag;
    pc::machine().interrupt(0x21, r);
    return r;
}

// 56h: renames `from` to `to` (AL 0), or replaces `to` with `from` (AL 1, this DOS's own).
inline pc::Registers rename_call(const std::string& from, const std::string& to, uint8_t al = 0) {
    put_text(NameSegment, from);
    put_text(SecondNameSegment, to);
    pc::Registers r;
    r.ax = uint16_t(0x5600 | al);
    r.ds = NameSegment;
    r.dx = 0;
    r.es = SecondNameSegment;
    r.di = 0;
    return int21(r);
}

// 1Ah: the disk transfer area at BufferSegment:offset, where find first and next keep their
// record.
inline void set_transfer_area(uint16_t offset) {
    pc::Registers r;
    r.ax = 0x1A00;
    r.ds = BufferSegment;
    r.dx = offset;
    int21(r);
}

// The record find first/next left in the disk transfer area.
inline const uint8_t* find_record() {
    pc::Registers r;
    r.ax = 0x2F00;
    r = int21(r);
    return pc::machine().at(r.es, r.bx);
}

// Function ah with the name at DS:DX.
inline pc::Registers with_name(uint8_t ah, uint8_t al, const std::string& name, uint16_t cx = 0) {
    put_text(NameSegment, name);
    pc::Registers r;
    r.ax = uint16_t(ah << 8 | al);
    r.cx = cx;
    r.ds = NameSegment;
    r.dx = 0;
    return int21(r);
}

inline pc::Registers with_handle(uint8_t ah, uint8_t al, uint16_t handle, uint16_t cx = 0,
                                 uint16_t dx = 0) {
    pc::Registers r;
    r.ax = uint16_t(ah << 8 | al);
    r.bx = handle;
    r.cx = cx;
    r.dx = dx;
    r.ds = BufferSegment;
    return int21(r);
}

// The handle of a file opened (3Dh) or created (3Ch), or -(DOS error).
inline int open_file(const std::string& name, uint8_t mode) {
    pc::Registers r = with_name(0x3D, mode, name);
    return carry(r) ? -int(r.ax) : r.ax;
}
inline int create_file(const std::string& name, uint16_t attribute = 0) {
    pc::Registers r = with_name(0x3C, 0, name, attribute);
    return carry(r) ? -int(r.ax) : r.ax;
}
inline bool close_file(int handle) {
    return !carry(with_handle(0x3E, 0, uint16_t(handle)));
}

// Reads (3Fh) or writes (40h) through BufferSegment:0000; -(DOS error) on failure.
inline int read_file(int handle, uint16_t count, std::string* data = nullptr) {
    pc::Registers r = with_handle(0x3F, 0, uint16_t(handle), count, 0);
    if (carry(r)) return -int(r.ax);
    if (data) data->assign(reinterpret_cast<const char*>(pc::machine().at(BufferSegment, 0)), r.ax);
    return r.ax;
}
inline int write_file(int handle, const std::string& data) {
    std::memcpy(pc::machine().at(BufferSegment, 0), data.data(), data.size());
    pc::Registers r = with_handle(0x40, 0, uint16_t(handle), uint16_t(data.size()), 0);
    return carry(r) ? -int(r.ax) : r.ax;
}

// 42h: the new position, or -(DOS error).
inline int64_t seek_file(int handle, int32_t distance, uint8_t method) {
    uint32_t raw = uint32_t(distance);
    pc::Registers r =
        with_handle(0x42, method, uint16_t(handle), uint16_t(raw >> 16), uint16_t(raw & 0xFFFF));
    return carry(r) ? -int64_t(r.ax) : int64_t(uint32_t(r.dx) << 16 | r.ax);
}

// 19h: the current drive (0 for A:).
inline uint8_t current_drive() {
    pc::Registers r;
    r.ax = 0x1900;
    return int21(r).al();
}

// 47h for drive DL (0 the current one): the path, or "<error N>". The buffer is filled with
// 55h first, so that a test can see that a failed call wrote nothing.
inline std::string current_directory(uint8_t drive) {
    std::memset(pc::machine().at(BufferSegment, 0), 0x55, 128);
    pc::Registers r;
    r.ax = 0x4700;
    r.dx = drive;
    r.ds = BufferSegment;
    r.si = 0;
    r = int21(r);
    if (carry(r)) return "<error " + std::to_string(r.ax) + ">";
    return text_at(BufferSegment, 0);
}

// The whole content of a DOS file, or "<error N>".
inline std::string dos_file_content(const std::string& name) {
    int handle = open_file(name, 0);
    if (handle < 0) return "<error " + std::to_string(-handle) + ">";
    std::string all, part;
    while (read_file(handle, 4096, &part) > 0) all += part;
    close_file(handle);
    return all;
}

} // namespace dos_calls
