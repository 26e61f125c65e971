#include "archive/file_replacement.h"

#include <cstring>

#include "platform/file_services.h"
#include "platform/process.h"

namespace {

constexpr uint16_t TemporaryNameTries = 10000;
constexpr char Base36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// "dir\KIV$pppp.rrr" beside `path`: pppp the process id, rrr a random part drawn anew for
// every try. Names planted in the directory (every KIV$nnnn.TMP, say) cannot make the tries
// many, and two runs side by side do not take turns at the same names.
void temporary_name_for(const char* path, char* name) {
    size_t directory_length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') directory_length = i + 1;
    std::memcpy(name, path, directory_length);
    char* p = name + directory_length;
    std::memcpy(p, "KIV$", 4);
    uint32_t id = process_id(), random = random_bits();
    for (int i = 7; i >= 4; --i, id /= 36) p[i] = Base36[id % 36];
    p[8] = '.';
    for (int i = 9; i <= 11; ++i, random /= 36) p[i] = Base36[random % 36];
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
