/*
 * Carries out file and directory work by loading registers and issuing INT 21h through call_dos.
 * Names and data outside PC memory pass through one shared transfer buffer, whose contents last
 * only until the next call that uses it, so answers are copied out before another call is made.
 * After each call that can fail, failed() tests the carry flag and keeps the error code, and the
 * function turns the registers into its own result.
 */
#include "platform/file_services.h"

#include <cstring>

#include "pc/dos_find_record.h"
#include "platform/interrupt.h"
#include "platform/memory.h"

namespace {

// Set only by failed(); a later success does not clear it, so it has a meaning only right after a
// reported failure.
uint16_t LastDosError = 0;

// Each name handed to DOS has its own half of the transfer buffer, so that the two names of
// a rename can both travel through it.
constexpr size_t TransferSlotSize = TransferBufferSize / 2;

// The far address of a NUL-terminated name, copied into transfer slot `slot` when it lies
// outside PC memory. A name too long for the slot arrives cut off without its NUL, which DOS
// refuses as a path it cannot find.
FarAddress name_address(const char* name, int slot) {
    // The length counts the NUL, so a name whose terminator lies outside PC memory is copied too.
    size_t length = std::strlen(name) + 1;
    if (in_pc_memory(name, length)) return far_address(name);
    uint8_t* copy = transfer_buffer() + slot * TransferSlotSize;
    std::memcpy(copy, name, length < TransferSlotSize ? length : TransferSlotSize);
    return far_address(copy);
}

// INT 21h with the segments loaded when the call hands DOS an address.
void call_dos(RegisterBlock& r, bool with_address) {
    call_interrupt(0x21, &r, &r, with_address ? 1 : 0);
}

bool failed(const RegisterBlock& r) {
    if (!(r.flags & CarryBit)) return false;
    LastDosError = r.ax;
    return true;
}

// A function that takes one name at DS:DX and answers AX.
RegisterBlock call_with_name(uint8_t function, uint8_t al, uint16_t cx, const char* name) {
    FarAddress address = name_address(name, 0);
    RegisterBlock r{};
    r.ax = make_word(function, al);
    r.cx = cx;
    r.ds = r.es = address.segment;
    r.dx = address.offset;
    call_dos(r, true);
    return r;
}

// Puts the entry of a find record (as DOS leaves it in the disk transfer area) into `entry`.
void fill_entry(DirEntry& entry, const uint8_t* record) {
    using namespace pc;
    // Both words are stored low byte first. A time of 0x6B2F splits into 13 hours, 25 minutes and
    // 15 half-seconds counts, that is 13:25:30.
    uint16_t time = uint16_t(record[RecordTime] | record[RecordTime + 1] << 8);
    uint16_t date = uint16_t(record[RecordDate] | record[RecordDate + 1] << 8);
    entry.attribute = record[RecordAttribute];
    entry.hours = uint8_t(time >> 11);
    entry.minutes = uint8_t((time >> 5) & 63);
    entry.seconds_halved = uint8_t(time & 31);
    entry.month = uint8_t((date >> 5) & 15);
    entry.day = uint8_t(date & 31);
    // DOS counts years from 1980, hence the 80: a field of 20 gives 100, the year 2000.
    entry.year_since_1900 = uint8_t((date >> 9) + 80);
    std::memcpy(entry.size, record + RecordSize, sizeof entry.size);
    std::memcpy(entry.name, record + RecordName, RecordNameSize);
    entry.name[12] = '\0';
}

} // namespace

int16_t dos_open(const char* name, uint8_t mode) {
    RegisterBlock r = call_with_name(0x3D, mode, 0, name);
    return failed(r) ? -1 : int16_t(r.ax);
}

int16_t dos_create(const char* name, uint8_t attribute) {
    RegisterBlock r = call_with_name(0x3C, 0, attribute, name);
    return failed(r) ? -1 : int16_t(r.ax);
}

int16_t dos_create_new(const char* name, uint8_t attribute) {
    RegisterBlock r = call_with_name(0x5B, 0, attribute, name);
    return failed(r) ? -1 : int16_t(r.ax);
}

int16_t dos_create_temporary(char* name, uint8_t attribute) {
    size_t length = std::strlen(name);
    // The longest directory taken has 114 characters, as 114 + 14 fills the 128 bytes; a longer
    // one is refused without calling DOS.
    if (length + 14 > TemporaryPathBytes) return -1;
    // DOS writes the new name behind the directory, so the whole field must lie in PC memory, not
    // just the text already there.
    bool direct = in_pc_memory(name, TemporaryPathBytes);
    char* field = direct ? name : reinterpret_cast<char*>(transfer_buffer());
    if (!direct) std::memcpy(field, name, length + 1);
    FarAddress address = far_address(field);
    RegisterBlock r{};
    r.ax = 0x5A00;
    r.cx = attribute;
    r.ds = r.es = address.segment;
    r.dx = address.offset;
    call_dos(r, true);
    if (failed(r)) return -1;
    // At most 127 characters and one more byte are copied, which stays within the caller's 128.
    if (!direct) std::memcpy(name, field, strnlen(field, TemporaryPathBytes - 1) + 1);
    name[TemporaryPathBytes - 1] = '\0';
    return int16_t(r.ax);
}

const char* dos_true_name(const char* name, char* out) {
    FarAddress source = name_address(name, 0);
    bool direct = in_pc_memory(out, TemporaryPathBytes);
    // The answer gets the second half of the transfer buffer, because the name may occupy the
    // first.
    uint8_t* field =
        direct ? reinterpret_cast<uint8_t*>(out) : transfer_buffer() + TransferSlotSize;
    FarAddress target = far_address(field);
    RegisterBlock r{};
    r.ax = 0x6000;
    r.ds = source.segment;
    r.si = source.offset;
    r.es = target.segment;
    r.di = target.offset;
    call_dos(r, true);
    if (failed(r)) return nullptr;
    if (!direct) {
        std::memcpy(out, field, TemporaryPathBytes);
        out[TemporaryPathBytes - 1] = '\0';
    }
    return out;
}

int16_t dos_close(uint16_t handle) {
    RegisterBlock r{};
    r.ax = 0x3E00;
    r.bx = handle;
    call_dos(r, false);
    return failed(r) ? -1 : 0;
}

int32_t dos_read(uint16_t handle, void* buffer, uint16_t count) {
    bool direct = in_pc_memory(buffer, count);
    FarAddress address = far_address(direct ? buffer : transfer_buffer());
    RegisterBlock r{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.ds = r.es = address.segment;
    r.dx = address.offset;
    call_dos(r, true);
    if (failed(r)) return -1;
    // Only the bytes DOS reports as read are copied; near the end of a file that is fewer than
    // `count`, and the rest of the caller's buffer keeps its contents.
    if (!direct) std::memcpy(buffer, transfer_buffer(), r.ax);
    return r.ax;
}

int32_t dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    bool direct = in_pc_memory(buffer, count);
    // The data must be in place before the call, the reverse of dos_read.
    if (!direct) std::memcpy(transfer_buffer(), buffer, count);
    FarAddress address = far_address(direct ? buffer : transfer_buffer());
    RegisterBlock r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.ds = r.es = address.segment;
    r.dx = address.offset;
    call_dos(r, true);
    // A short write is no error here: the caller has to compare the answer with `count`.
    return failed(r) ? -1 : int32_t(r.ax);
}

int32_t dos_seek(uint16_t handle, uint32_t offset, uint8_t method) {
    RegisterBlock r{};
    r.ax = make_word(0x42, method);
    r.bx = handle;
    // The offset travels in two halves, 0x00012345 as CX = 1 and DX = 0x2345, and the new position
    // comes back the same way in DX:AX.
    r.cx = uint16_t(offset >> 16);
    r.dx = uint16_t(offset & 0xFFFF);
    call_dos(r, false);
    if (failed(r)) return -1;
    return int32_t(uint32_t(r.dx) << 16 | r.ax);
}

int16_t dos_delete(const char* name) {
    RegisterBlock r = call_with_name(0x41, 0, 0, name);
    return failed(r) ? -1 : 0;
}

int16_t dos_make_directory(const char* name) {
    RegisterBlock r = call_with_name(0x39, 0, 0, name);
    return failed(r) ? -1 : 0;
}

namespace {

int16_t rename_call(uint8_t al, const char* old_name, const char* new_name) {
    // Each name gets its own slot, since both must still be readable when the one call is made.
    FarAddress from = name_address(old_name, 0);
    FarAddress to = name_address(new_name, 1);
    RegisterBlock r{};
    r.ax = make_word(0x56, al);
    r.ds = from.segment;
    r.dx = from.offset;
    r.es = to.segment;
    r.di = to.offset;
    call_dos(r, true);
    return failed(r) ? -1 : 0;
}

} // namespace

int16_t dos_rename(const char* old_name, const char* new_name) {
    return rename_call(0x00, old_name, new_name);
}

int16_t dos_replace(const char* old_name, const char* new_name) {
    return rename_call(0x01, old_name, new_name);
}

int16_t file_exists(const char* name) {
    // Existence is tested by opening the file, so a success must close the handle again. A missing
    // directory (error 3) answers -1, not 0.
    RegisterBlock r = call_with_name(0x3D, OpenReadOnly, 0, name);
    if (failed(r)) return r.ax == 2 ? 0 : -1;
    dos_close(r.ax);
    return 1;
}

int16_t find_files(uint16_t attribute, const char* pattern, DirEntry* entries, uint16_t max) {
    // DOS puts find records into the current disk transfer area, so its address is asked for
    // first. It serves the whole loop, as nothing here moves the area.
    RegisterBlock r{};
    r.ax = 0x2F00;
    call_dos(r, false);
    const uint8_t* transfer_area = far_pointer(r.es, r.bx);

    r = call_with_name(0x4E, 0, attribute, pattern);
    if (failed(r)) return r.ax == 2 || r.ax == 18 ? 0 : -1;
    uint8_t record[pc::FindRecordSize];
    std::memcpy(record, transfer_area, sizeof record);
    fill_entry(entries[0], record);
    int16_t filled = 1;
    while (filled < max) {
        // Find next takes no name: DOS continues from the search state in the transfer area, which
        // therefore must not be altered between the calls.
        r = RegisterBlock{};
        r.ax = 0x4F00;
        call_dos(r, false);
        // No more files ends the list; so does any other answer, which leaves no new record.
        if (failed(r)) break;
        std::memcpy(record, transfer_area, sizeof record);
        fill_entry(entries[filled], record);
        ++filled;
    }
    return filled;
}

const char* get_current_dir(char drive, char* buffer) {
    char letter = drive;
    if (drive == '-') {
        RegisterBlock r{};
        r.ax = 0x1900;
        call_dos(r, false);
        // Function 19h counts drives from 0, so 2 becomes 'C'; function 47h below counts from 1
        // and wants 3 for the same drive.
        letter = char('A' + low_byte(r.ax));
    }
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    // Anything but a drive letter is no drive (DL = 0 would silently mean the current one).
    if (letter < 'A' || letter > 'Z') return "";

    constexpr size_t PathField = 64; // what DOS writes behind "d:\", NUL included
    bool direct = in_pc_memory(buffer, 3 + PathField);
    // DOS answers the path without drive or leading backslash, so it goes behind the three bytes
    // filled in later. In a root directory it is empty and the result is "c:\".
    char* path = direct ? buffer + 3 : reinterpret_cast<char*>(transfer_buffer());
    FarAddress address = far_address(path);
    RegisterBlock r{};
    r.ax = 0x4700;
    r.dx = uint16_t(letter - 'A' + 1);
    r.ds = r.es = address.segment;
    r.si = address.offset;
    call_dos(r, true);
    // The empty text is a literal, not the buffer, so callers must use the returned pointer.
    if (failed(r)) return "";
    if (!direct) std::memcpy(buffer + 3, path, strnlen(path, PathField - 1) + 1);
    buffer[0] = char(letter - 'A' + 'a');
    buffer[1] = ':';
    buffer[2] = '\\';
    for (char* p = buffer + 3; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
    return buffer;
}

uint16_t last_dos_error() {
    return LastDosError;
}
