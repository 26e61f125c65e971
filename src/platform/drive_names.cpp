#include "platform/drive_names.h"

#include <cstring>

#include "pc/machine.h"

const char* describe_directory_of(const char* dos_name, char* buffer, size_t size) {
    if (size == 0) return buffer;
    std::string text = pc::machine().dos.describe_directory_of(dos_name);
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}
