// kivpak create: packs host files as method-10 members into a new archive, written under a
// temporary name and put in place only when complete.
#include <algorithm>
#include <cstring>

#include "archive/archive_layout.h"
#include "archive/file_replacement.h"
#include "kivpak/kivpak.h"
#include "pack/archive_writer.h"
#include "pack/member_stream.h"
#include "platform/file_services.h"

namespace {

constexpr size_t WriteChunk = 32768;

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// A DOS 8.3 name: one to eight characters, optionally a dot and one to three more, of the
// characters DOS allows in file names.
bool is_dos_name(const std::string& name) {
    static const char allowed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (const std::string* part : {&base, &extension})
        for (char c : *part)
            if (c == '\0' || !std::strchr(allowed, c)) return false;
    return true;
}

uint16_t dos_date_of(const DirEntry& e) {
    if (e.year_since_1900 < 80) return 1 << 5 | 1; // DOS knows no earlier day than 1980-01-01
    return uint16_t((e.year_since_1900 - 80) << 9 | e.month << 5 | e.day);
}

uint16_t dos_time_of(const DirEntry& e) {
    if (e.year_since_1900 < 80) return 0;
    return uint16_t(e.hours << 11 | e.minutes << 5 | e.seconds_halved);
}

bool write_all(int16_t handle, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += WriteChunk) {
        uint16_t n = uint16_t(std::min(WriteChunk, bytes.size() - at));
        if (dos_write(uint16_t(handle), bytes.data() + at, n) != n) return false;
    }
    return true;
}

// Finds a host file through DOS and takes its date and time; false after saying why not.
// Its bytes are read only while the archive is written.
bool load_member(const std::string& host_path, MemberSource* member) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) {
        complain(host_path + ": a path that holds \\ or : cannot be read");
        return false;
    }
    DirEntry entry;
    if (find_files(0, dos->c_str(), &entry, 1) <= 0) {
        complain(host_path + ": no such file");
        return false;
    }
    member->date = dos_date_of(entry);
    member->time = dos_time_of(entry);
    int16_t handle = dos_open(dos->c_str(), OpenReadOnly);
    if (handle < 0) {
        complain(host_path + ": cannot be read");
        return false;
    }
    dos_close(uint16_t(handle));
    return true;
}

// Packs each member from its file into the archive open at handle, then the end marker,
// the descriptions and the closing record; false after saying why not.
bool write_members(int16_t handle, const std::vector<MemberSource>& members,
                   const std::vector<std::string>& paths, const std::string& host_path) {
    for (size_t n = 0; n < members.size(); ++n) {
        const MemberSource& m = members[n];
        int16_t source = dos_open(dos_path_of(paths[n])->c_str(), OpenReadOnly);
        if (source < 0) {
            complain(paths[n] + ": cannot be read");
            return false;
        }
        StreamResult result =
            stream_member(uint16_t(handle), uint16_t(source), m.name, m.date, m.time);
        dos_close(uint16_t(source));
        if (result == StreamResult::ReadFailed) complain(paths[n] + ": cannot be read");
        if (result == StreamResult::TooLarge)
            complain(paths[n] + ": a member holds less than 4 GiB");
        if (result == StreamResult::WriteFailed) complain("Error writing to " + host_path + ".");
        if (result != StreamResult::Sound) return false;
    }
    std::vector<uint8_t> trailer;
    append_end_marker(trailer);
    for (size_t i = 0; i < members.size(); ++i)
        if (!members[i].description.empty())
            append_description(trailer, uint16_t(i + 1), members[i].description);
    append_closing_record(trailer);
    if (!write_all(handle, trailer)) {
        complain("Error writing to " + host_path + ".");
        return false;
    }
    return true;
}

// Writes the archive beside its final name and renames it into place.
int store_archive(const std::string& host_path, const std::vector<MemberSource>& members,
                  const std::vector<std::string>& paths, bool force) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) {
        complain(host_path + ": a path that holds \\ or : cannot be written");
        return StatusFailure;
    }
    if (file_exists(dos->c_str()) != 0) {
        if (!force) {
            complain(host_path + " exists; kept (--force replaces it)");
            return StatusFailure;
        }
        if (blocks_replacement(dos->c_str())) {
            complain("Error creating " + host_path + ".");
            return StatusFailure;
        }
    }
    char temporary[TemporaryNameBytes];
    int16_t handle = create_temporary_beside(dos->c_str(), temporary);
    if (handle < 0) {
        complain("Error creating " + host_path + ".");
        return StatusFailure;
    }
    std::string temporary_name = temporary;
    size_t cut = temporary_name.find_last_of("\\:");
    std::string host_temporary =
        host_path.substr(0, host_path.size() - base_name_of(host_path).size()) +
        temporary_name.substr(cut == std::string::npos ? 0 : cut + 1);
    guard_temporary_file(host_temporary);
    bool written = write_members(handle, members, paths, host_path);
    bool closed = dos_close(uint16_t(handle)) == 0;
    if (!written || !closed) {
        dos_delete(temporary);
        release_temporary_file(host_temporary);
        if (written) complain("Error writing to " + host_path + ".");
        return StatusFailure;
    }
    if (!move_into_place(temporary, dos->c_str())) {
        dos_delete(temporary);
        release_temporary_file(host_temporary);
        complain("Error creating " + host_path + ".");
        return StatusFailure;
    }
    release_temporary_file(host_temporary);
    return StatusSound;
}

} // namespace

int command_create(const Invocation& call) {
    const std::string& archive = call.operands[0];
    std::vector<MemberSource> members;
    std::vector<std::string> paths;
    if (call.operands.size() - 1 > MaxMembers) {
        complain("an archive holds at most 99 files");
        return StatusFailure;
    }
    for (size_t n = 1; n < call.operands.size(); ++n) {
        const std::string& path = call.operands[n];
        std::string name = upper_case(base_name_of(path));
        if (!is_dos_name(name)) {
            complain(path + ": '" + base_name_of(path) +
                     "' is not a DOS file name (at most 8 characters, a dot and 3 more)");
            return StatusFailure;
        }
        for (const MemberSource& m : members)
            if (m.name == name) {
                complain(path + ": a second file named " + name);
                return StatusFailure;
            }
        MemberSource member;
        member.name = name;
        if (!load_member(path, &member)) return StatusFailure;
        members.push_back(std::move(member));
        paths.push_back(path);
    }
    for (const auto& [name, text] : call.descriptions) {
        const std::string wanted = upper_case(name);
        auto m = std::find_if(members.begin(), members.end(),
                              [&](const MemberSource& s) { return s.name == wanted; });
        if (m == members.end()) {
            complain("--describe " + name + ": no such file among those packed");
            return StatusUsage;
        }
        std::optional<std::string> cp437 = cp437_of(text);
        if (!cp437) {
            complain("--describe " + name + ": the text has characters outside code page 437");
            return StatusFailure;
        }
        if (cp437->size() > RecordDataMaxBytes) {
            complain("--describe " + name + ": a description holds at most 250 characters");
            return StatusFailure;
        }
        if (cp437->size() > DescriptionMaxChars)
            complain("warning: the installer shows the first 46 characters of the "
                     "description of " +
                     m->name);
        m->description = *cp437;
    }
    return store_archive(archive, members, paths, call.force);
}
