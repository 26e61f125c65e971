#include "archive/file_replacement.h"

#include <cstring>

#include "platform/file_services.h"

namespace {

constexpr uint16_t TemporaryNameTries = 10000;

// "dir\KIV$nnnn.TMP" beside `path`, for try number `n`.
void temporary_name_for(const char* path, uint16_t n, char* name) {
    size_t directory_length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') directory_length = i + 1;
    std::memcpy(name, path, directory_length);
    char* p = name + directory_length;
    std::memcpy(p, "KIV$", 4);
    p[4] = char('0' + n / 1000 % 10);
    p[5] = char('0' + n / 100 % 10);
    p[6] = char('0' + n / 10 % 10);
    p[7] = char('0' + n % 10);
    std::memcpy(p + 8, ".TMP", 5);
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
        temporary_name_for(path, n, name);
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
