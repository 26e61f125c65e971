// kivpak extract: writes members into a host directory, each through the installer's own
// extraction (temporary file, CRC check, then the final name).
#include <cstring>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

namespace {

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

bool is_directory(const std::string& dos_directory) {
    DirEntry entry;
    std::string pattern = dos_directory;
    if (pattern.back() != '\\') pattern += '\\';
    pattern += "*.*";
    return find_files(AttributeDirectory, pattern.c_str(), &entry, 1) >= 0;
}

// Unpacks row `index` into the directory; false after saying why it was not written.
bool extract_one(uint16_t index, const std::string& host_directory,
                 const std::string& dos_directory, bool force) {
    std::string name = member_name(index);
    MessageFile = host_join(host_directory, printable(name));
    std::string dos = dos_directory;
    if (dos.back() != '\\') dos += '\\';
    dos += name;
    if (dos.size() >= PathBufferBytes) {
        complain(MessageFile + ": the path is too long for DOS");
        return false;
    }
    std::strcpy(PathBuffer, dos.c_str());
    if (!force && file_exists(PathBuffer) != 0) {
        complain(MessageFile + " exists; kept (--force replaces it)");
        return false;
    }
    // On failure extract_member has reported through the error routine.
    return extract_member(index, PathBuffer) == 0;
}

} // namespace

int command_extract(const Invocation& call) {
    const std::string& host_directory = call.operands[1];
    std::optional<std::string> dos_directory = dos_path_of(host_directory);
    if (!dos_directory) {
        complain(host_directory + ": a directory whose path holds \\ or : cannot be used");
        return StatusFailure;
    }
    open_and_scan(call.operands[0]);
    if (!is_directory(*dos_directory)) {
        complain(host_directory + ": no such directory");
        return StatusFailure;
    }

    std::vector<bool> wanted(FontCount, call.operands.size() == 2);
    int status = StatusSound;
    for (size_t n = 2; n < call.operands.size(); ++n) {
        bool found = false;
        for (uint16_t i = 0; i < FontCount; ++i)
            if (upper_case(member_name(i)) == upper_case(call.operands[n]))
                wanted[i] = found = true;
        if (!found) {
            complain(call.operands[n] + ": no such member in " + call.operands[0]);
            status = StatusFailure;
        }
    }
    for (uint16_t i = 0; i < FontCount; ++i)
        if (wanted[i] && !extract_one(i, host_directory, *dos_directory, call.force))
            status = StatusFailure;
    return status;
}
