#include "archive/file_replacement.h"

#include <cstring>

#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"
#include "platform/process.h"

namespace {

constexpr uint16_t TemporaryNameTries = 10000;
// "dir\$ppppppp.rrr" beside `path`: ppppppp the process id, rrr a random part drawn anew for
// every try. Names planted in the directory cannot make the tries many, and two runs side by
// side do not take turns at the same names. The name holds no letter, so it has no other
// spelling in another case: DOS looks it up without reading the directory (pc/dos_paths.h),
// and a directory of many names costs a try no more than an empty one.
void temporary_name_for(const char* path, char* name) {
    size_t directory_length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') directory_length = i + 1;
    std::memcpy(name, path, directory_length);
    char* p = name + directory_length;
    p[0] = '$';
    uint32_t id = process_id(), random = random_bits();
    for (int i = 7; i >= 1; --i, id /= 10) p[i] = char('0' + id % 10);
    p[8] = '.';
    for (int i = 9; i <= 11; ++i, random /= 10) p[i] = char('0' + random % 10);
    p[12] = '\0';
}

bool same_name_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
        char y = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

} // namespace

int16_t create_temporary_beside(const char* path, char* name) {
    if (std::strlen(path) + 1 > TemporaryNameBytes - 13) return -1;
    for (uint16_t n = 0; n < TemporaryNameTries; ++n) {
        temporary_name_for(path, name);
        // A member called like a temporary file does not get its own name as one.
        if (same_name_ignoring_case(name, path)) continue;
        // DOS creates only a name nobody has: another run's temporary file, a directory or a
        // planted link make it take the next number.
        int16_t handle = dos_create_new(name, 0);
        if (handle >= 0) return handle;
        if (last_dos_error() != DosErrorFileExists) return -1;
    }
    return -1;
}

bool blocks_replacement(const char* path) {
    if (file_exists(path) == 0) return false;
    int16_t handle = dos_open(path, OpenWriteOnly);
    if (handle < 0) return true;
    dos_close(uint16_t(handle));
    return false;
}

bool move_to_free_name(const char* temporary, const char* path) {
    return dos_rename(temporary, path) == 0;
}

bool move_into_place(const char* temporary, const char* path) {
    return dos_replace(temporary, path) == 0;
}

int16_t create_temporary_elsewhere(char* name) {
    static_assert(TemporaryNameBytes >= TemporaryPathBytes, "the name DOS writes back fits");
    name[0] = '\0'; // the host's temporary directory
    return dos_create_temporary(name, 0);
}

int16_t copy_over(const char* temporary, const char* path, uint16_t time, uint16_t date) {
    int16_t source = dos_open(temporary, OpenReadOnly);
    if (source < 0) return ErrorCreating;
    int16_t target = dos_create(path, 0); // the file itself, cut to nothing
    if (target < 0) {
        dos_close(uint16_t(source));
        return ErrorCreating;
    }
    int16_t error = 0;
    for (;;) {
        int32_t got = dos_read(uint16_t(source), WriteBuffer, ChunkBytes);
        if (got < 0) error = ErrorWriting;
        if (got <= 0) break;
        if (dos_write(uint16_t(target), WriteBuffer, uint16_t(got)) != got) {
            error = ErrorWriting;
            break;
        }
    }
    RegisterBlock r{};
    r.ax = make_word(0x57, 0x01);
    r.bx = uint16_t(target);
    r.cx = time;
    r.dx = date;
    call_interrupt(0x21, &r, &r, 0);
    dos_close(uint16_t(source));
    if (dos_close(uint16_t(target)) != 0 && !error) error = ErrorWriting;
    return error;
}
