// kivpak extract: writes members into a host directory, each through the installer's own
// extraction (temporary file, CRC check, then the final name), or their bytes to standard
// output.
#include <cstdio>
#include <cstring>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "kivpak/kivpak.h"
#include "kivpak/members_ahead.h"
#include "platform/file_services.h"

namespace {

// How a member's file is named in messages and in the lines printed: relative to the
// current directory by its name alone.
Shown shown_path(const std::string& host_directory, const std::string& name) {
    if (host_directory == ".") return from_archive(name);
    return from_host(host_join(host_directory, "")) + from_archive(name);
}

// The line printed for a member unpacked (-v adds its size and date).
void tell_unpacked(uint16_t index, const Shown& shown, const Invocation& call, FILE* out) {
    if (call.quiet || (call.to_stdout && !call.verbose)) return;
    MemberHeader h;
    if (call.verbose && read_member_header(index, &h))
        say(shown + "  (" + ours(std::to_string(unpacked_size_of(h))) + " bytes, " +
                ours(date_time_text(h, ' ')) + ")",
            out);
    else
        say(shown, out);
}

// Makes the directory, and those above it that are missing; false after saying why not.
bool make_directories(const std::string& host_directory) {
    bool on_drive = is_drive_path(host_directory);
    for (size_t end = 1; end <= host_directory.size(); ++end) {
        char c = end < host_directory.size() ? host_directory[end] : '/';
        if (c != '/' && !(on_drive && c == '\\')) continue;
        std::string prefix = host_directory.substr(0, end);
        std::optional<std::string> dos = dos_path_of(prefix);
        if (!dos || is_dos_directory(*dos)) continue;
        if (file_exists(dos->c_str()) != 0) {
            complain(from_host(prefix) + ": is not a directory");
            return false;
        }
        if (dos_make_directory(dos->c_str()) != 0 && !is_dos_directory(*dos)) {
            complain(from_host(prefix) + ": the directory cannot be made");
            return false;
        }
    }
    return true;
}

// The bytes of a member unpacked ahead, for extract_member_with.
UnpackResult unpacked_ahead(void* member, uint16_t, int16_t output_handle, MemberHeader* header,
                            uint16_t* crc) {
    return replay_member(*static_cast<MemberAhead*>(member), output_handle, header, crc);
}

// A file of the member's name is there and no --force: kept. -k keeps it as asked, which is
// no failure.
bool keep_existing(const Invocation& call) {
    if (call.keep_old) {
        if (call.verbose) say(MessageFile + " exists; kept");
        return true;
    }
    complain(MessageFile + " exists; kept (--force replaces it, --keep-old-files keeps "
                           "it without a failure)");
    return false;
}

// Unpacks row `index` into the directory, or writes the bytes unpacked ahead (when `ahead`
// holds them); false after saying why it was not written.
bool extract_one(uint16_t index, const Invocation& call, const std::string& dos_directory,
                 MemberAhead* ahead) {
    std::string name = member_name(index);
    MessageFile = shown_path(call.directory, name);
    std::string dos = dos_directory;
    if (dos.back() != '\\') dos += '\\';
    dos += name;
    if (dos.size() >= PathBufferBytes) {
        complain(MessageFile + ": the path is too long for DOS");
        return false;
    }
    std::strcpy(PathBuffer, dos.c_str());
    // Only a file that is there is kept; a name DOS cannot even look up goes on to the
    // extraction, which says why it cannot be written.
    if (!call.force && file_exists(PathBuffer) == 1) return keep_existing(call);
    // Without --force a file that takes the name while the member is unpacked is kept, as
    // one that was there from the start. On failure extract_member has reported through the
    // error routine.
    int16_t done = ahead && !ahead->in_turn ? extract_member_with(index, PathBuffer, call.force,
                                                                  nullptr, unpacked_ahead, ahead)
                                            : extract_member(index, PathBuffer, call.force);
    if (done == ExtractKept) return keep_existing(call);
    if (done != ExtractPlaced) return false;
    tell_unpacked(index, MessageFile, call, stdout);
    return true;
}

// Writes row `index`'s bytes to standard output; false after saying why they are not sound.
// A write that fails ends the run: nothing more can reach the reader.
bool write_one(uint16_t index, const Invocation& call, bool* output_lost, MemberAhead* ahead) {
    MemberHeader header;
    uint16_t crc = 0;
    UnpackResult result = ahead && !ahead->in_turn
                              ? replay_member(*ahead, int16_t(StandardOutput), &header, &crc)
                              : unpack_member(index, int16_t(StandardOutput), &header, &crc);
    if (result == UnpackResult::WriteFailed) {
        complain("Error writing to standard output.");
        *output_lost = true;
        return false;
    }
    if (result != UnpackResult::Sound) {
        complain(from_archive(member_name(index)) + ": " + test_verdict(result));
        return false;
    }
    tell_unpacked(index, from_archive(member_name(index)), call, stderr);
    return true;
}

} // namespace

int command_extract(const Invocation& call) {
    const std::string& archive = call.operands[0];
    std::optional<std::string> dos_directory = dos_path_of(call.directory);
    if (!call.to_stdout && !dos_directory) {
        complain(from_host(call.directory) + ": a directory whose path DOS cannot name (\\, : or "
                                             "a character outside code page 437) cannot be used");
        return StatusFailure;
    }
    open_and_scan(archive);

    // Every member, or those that a pattern matches; a pattern that matches none is a
    // failure, and the others are still unpacked.
    std::vector<std::string> patterns(call.operands.begin() + 1, call.operands.end());
    std::vector<std::string> unmatched;
    std::vector<bool> wanted = selected_rows(patterns, call.excludes, &unmatched);
    int status = StatusSound;
    for (const std::string& pattern : unmatched) {
        complain(from_host(pattern) + ": no member matches it in " + MessageArchive);
        status = StatusFailure;
    }

    if (!call.to_stdout && !make_directories(call.directory)) return StatusFailure;
    std::vector<uint16_t> rows;
    for (uint16_t i = 0; i < FontCount; ++i)
        if (wanted[i]) rows.push_back(i);
    // Each member in archive order: written, named and moved into place as with one thread.
    bool output_lost = false;
    auto one = [&](uint16_t i, MemberAhead* ahead) {
        const bool done = call.to_stdout ? write_one(i, call, &output_lost, ahead)
                                         : extract_one(i, call, *dos_directory, ahead);
        if (!done) status = StatusFailure;
        return !output_lost;
    };
    const unsigned threads = unpacking_threads(call.jobs, rows.size());
    if (threads == 1) {
        for (uint16_t i : rows)
            if (!one(i, nullptr)) break;
    } else {
        unpack_ahead(rows, threads, true, [&](MemberAhead& m) { return one(m.index, &m); });
    }
    return status;
}
