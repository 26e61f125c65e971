/*
 * Copies directory descriptions from the machine's DOS into a caller's buffer, and takes drive
 * arguments apart.
 */
#include "platform/drive_names.h"

#include <cstring>

#include "pc/machine.h"

const char* describe_directory_of(const char* dos_name, char* buffer, size_t size) {
    if (size == 0) return buffer;
    std::string text = pc::machine().dos.describe_directory_of(dos_name);
    // One byte is kept for the NUL: a size of 10 takes at most 9 characters.
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

bool split_drive_argument(const char* text, char& letter, const char*& value) {
    char first = text[0];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    if (first < 'A' || first > 'Z') return false;
    const char* rest = text + 1;
    if (*rest == ':') ++rest;
    if (*rest != '=' || rest[1] == '\0') return false;
    letter = first;
    // Points into `text`, so the value lives no longer than the argument.
    value = rest + 1;
    return true;
}
