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
#include "platform/interrupt.h"

namespace {

constexpr size_t WriteChunk = 32768;

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// A DOS 8.3 name: one to eight characters, optionally a dot and one to three more, of the
// characters DOS allows in file names (code page 437 from 80h up among them).
bool is_dos_name(const std::string& name) {
    static const char allowed[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (const std::string* part : {&base, &extension})
        for (char c : *part)
            if ((unsigned char)c < 0x80 && (c == '\0' || !std::strchr(allowed, c))) return false;
    return true;
}

// The file's DOS date and time, as DOS gives them for an open handle (57h/00h); DOS knows
// no earlier day than 1980-01-01.
void get_file_date_time(int16_t handle, uint16_t* date, uint16_t* time) {
    RegisterBlock r{};
    r.ax = make_word(0x57, 0x00);
    r.bx = uint16_t(handle);
    call_interrupt(0x21, &r, &r, 0);
    bool failed = (r.flags & CarryBit) != 0;
    *date = failed ? uint16_t(1 << 5 | 1) : r.dx;
    *time = failed ? 0 : r.cx;
}

// What stands in the way of packing the host file, or nothing.
std::optional<std::string> source_problem(const std::string& host_path) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) return "a path that DOS cannot name (\\, : or a character outside code page 437)";
    int16_t handle = dos_open(dos->c_str(), OpenReadOnly);
    if (handle >= 0) {
        dos_close(uint16_t(handle));
        return std::nullopt;
    }
    uint16_t error = last_dos_error();
    if (is_dos_directory(*dos)) return "is a directory";
    if (!dos_can_name(host_path)) return NameDosCannotOpen;
    if (error == 2 || error == 3) return "no such file";
    return "cannot be read (not a readable ordinary file)";
}

// FILE or FILE=NAME: the host file and the member name it is stored under, as typed (the
// file's base name when none is given). The last '=' counts, since a DOS name holds none.
struct Source {
    std::string path;
    std::string typed_name;
    bool typed; // the name came after '=', not from the file
};
Source source_of(const std::string& operand) {
    size_t equals = operand.rfind('=');
    if (equals == std::string::npos || equals == 0) return {operand, base_name_of(operand), false};
    return {operand.substr(0, equals), operand.substr(equals + 1), true};
}

// Opens a host file through DOS and takes its date and time; false after saying why not.
// Its bytes are read only while the archive is written.
bool load_member(const std::string& host_path, MemberSource* member) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) {
        complain(from_host(host_path) + ": a path that DOS cannot name (\\, : or a character "
                                        "outside code page 437) cannot be read");
        return false;
    }
    int16_t handle = dos_open(dos->c_str(), OpenReadOnly);
    if (handle < 0) {
        complain(from_host(host_path) + ": cannot be read");
        return false;
    }
    get_file_date_time(handle, &member->date, &member->time);
    dos_close(uint16_t(handle));
    return true;
}

bool write_all(int16_t handle, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += WriteChunk) {
        uint16_t n = uint16_t(std::min(WriteChunk, bytes.size() - at));
        if (dos_write(uint16_t(handle), bytes.data() + at, n) != n) return false;
    }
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
            complain(from_host(paths[n]) + ": cannot be read");
            return false;
        }
        StreamResult result =
            stream_member(uint16_t(handle), uint16_t(source), m.name, m.date, m.time);
        dos_close(uint16_t(source));
        if (result == StreamResult::ReadFailed) complain(from_host(paths[n]) + ": cannot be read");
        if (result == StreamResult::TooLarge)
            complain(from_host(paths[n]) + ": a member holds less than 4 GiB");
        if (result == StreamResult::WriteFailed)
            complain("Error writing to " + from_host(host_path) + ".");
        if (result != StreamResult::Sound) return false;
    }
    std::vector<uint8_t> trailer;
    append_end_marker(trailer);
    for (size_t i = 0; i < members.size(); ++i)
        if (!members[i].description.empty())
            append_description(trailer, uint16_t(i + 1), members[i].description);
    append_closing_record(trailer);
    if (!write_all(handle, trailer)) {
        complain("Error writing to " + from_host(host_path) + ".");
        return false;
    }
    return true;
}

// Writes the archive beside its final name and renames it into place.
int store_archive(const std::string& host_path, const std::vector<MemberSource>& members,
                  const std::vector<std::string>& paths, bool force) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) {
        complain(from_host(host_path) + ": a path that DOS cannot name (\\, : or a character "
                                        "outside code page 437) cannot be written");
        return StatusFailure;
    }
    if (file_exists(dos->c_str()) == 1 && !force) {
        complain(from_host(host_path) + " exists; kept (--force replaces it)");
        return StatusFailure;
    }
    if (blocks_replacement(dos->c_str())) {
        complain("Error creating " + from_host(host_path) + ".");
        return StatusFailure;
    }
    char temporary[TemporaryNameBytes];
    int16_t handle = create_temporary_beside(dos->c_str(), temporary);
    if (handle < 0) {
        complain("Error creating " + from_host(host_path) + ".");
        return StatusFailure;
    }
    bool written = write_members(handle, members, paths, host_path);
    bool closed = dos_close(uint16_t(handle)) == 0;
    if (!written || !closed) {
        dos_delete(temporary);
        if (written) complain("Error writing to " + from_host(host_path) + ".");
        return StatusFailure;
    }
    if (!move_into_place(temporary, dos->c_str())) {
        dos_delete(temporary);
        complain("Error creating " + from_host(host_path) + ".");
        return StatusFailure;
    }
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
        const auto [path, typed_name, typed] = source_of(call.operands[n]);
        // The name as DOS holds it, in code page 437: a file's own name as DOS sees host
        // names, a NAME typed after '=' as the locale spells it.
        std::optional<std::string> dos_name;
        if (!typed) {
            dos_name = dos_text_of_host(typed_name);
        } else if (TypedText name = cp437_name_of_typed(typed_name); name.problem) {
            complain(from_host(call.operands[n]) + ": the name has " + name.problem);
            return StatusFailure;
        } else {
            dos_name = name.cp437;
        }
        const std::string name = dos_name ? upper_case(*dos_name) : std::string();
        if (std::optional<std::string> problem = source_problem(path)) {
            complain(from_host(path) + ": " + problem->c_str());
            return StatusFailure;
        }
        if (!is_dos_name(name)) {
            complain(from_host(call.operands[n]) + ": '" + from_host(typed_name) +
                     "' is not a DOS 8.3 name (at most 8 characters, a dot and 3 more; "
                     "FILE=NAME stores the file under another name)");
            return StatusFailure;
        }
        for (const MemberSource& m : members)
            if (m.name == name) {
                complain(from_host(path) + ": a second file named " + from_archive(name));
                return StatusFailure;
            }
        MemberSource member;
        member.name = name;
        if (!load_member(path, &member)) return StatusFailure;
        members.push_back(std::move(member));
        paths.push_back(path);
    }
    for (const auto& [typed_name, text] : call.descriptions) {
        const Shown option = "--describe " + from_host(typed_name);
        TypedText name = cp437_name_of_typed(typed_name);
        if (name.problem) {
            complain(option + ": the name has " + name.problem);
            return StatusFailure;
        }
        const std::string wanted = upper_case(name.cp437);
        auto m = std::find_if(members.begin(), members.end(),
                              [&](const MemberSource& s) { return s.name == wanted; });
        if (m == members.end()) {
            complain(option + ": no such file among those packed");
            return StatusUsage;
        }
        TypedText cp437 = cp437_of_typed(text);
        if (cp437.problem) {
            complain(option + ": the text has " + cp437.problem);
            return StatusFailure;
        }
        if (cp437.cp437.size() > RecordDataMaxBytes) {
            complain(option + ": a description holds at most 250 characters");
            return StatusFailure;
        }
        if (cp437.cp437.size() > DescriptionMaxChars)
            complain("warning: the installer shows the first 46 characters of the "
                     "description of " +
                     from_archive(m->name));
        m->description = cp437.cp437;
    }
    return store_archive(archive, members, paths, call.force);
}
