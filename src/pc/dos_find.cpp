// INT 21h: find first and find next, over a host directory listing.
//
// Find first lists the directory once, keeps the names that have an 8.3 form and match the
// pattern, sorted, and delivers them one at a time into the find record of the disk transfer
// area. The record's reserved bytes carry the number of the search, by which find next finds
// its state again.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "pc/dos.h"
#include "pc/dos_attributes.h"
#include "pc/dos_errors.h"
#include "pc/dos_find_record.h"
#include "pc/dos_memory.h"
#include "pc/dos_names.h"
#include "pc/dos_paths.h"
#include "pc/dos_time.h"
#include "pc/little_endian.h"
#include "pc/machine.h"

namespace pc {

namespace {} // namespace

void Dos::find_first(Machine& m, Registers& r) {
    auto pattern = read_dos_name(m, r.ds, r.dx);
    if (!pattern) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *pattern, PathUse::SearchPattern);
    if (path.error) return fail(r, path.error);

    Search search;
    search.directory = path.directory_path();
    search.attribute = r.cx;
    search.drive = path.drive;
    NameTemplate wanted = name_template(path.name);
    search.pattern = wanted;
    if (!path.directory.empty() && !path.image) {
        // A subdirectory shows its own entry and its parent's first, as on a DOS disk.
        HostComponents parent(path.directory.begin(), path.directory.end() - 1);
        search.parent = host_path(path.root, parent);
        for (const char* dots : {".", ".."})
            if (template_matches(wanted, dots)) search.names.push_back({dots, dots, std::nullopt});
    }
    if (path.image) {
        // The disk's own entries in the disk's own order, "." and ".." among them.
        uint16_t error = 0;
        list_image_search(path, search, error);
        if (error) return fail(r, error);
    } else if (path.name != "." && path.name != "..") {
        // (A search for "." or ".." alone asks whether the directory is there: only its own
        // entries can answer, and a large directory is not read for it.)
        size_t first_listed = search.names.size();
        DIR* listing = opendir(search.directory.c_str());
        if (!listing) return fail(r, dos_error_from_errno(errno, false));
        while (dirent* entry = readdir(listing)) {
            // Names without an 8.3 form are left out: a DOS program could not hold them.
            auto short_name = dos_short_name(entry->d_name);
            if (short_name && template_matches(wanted, *short_name))
                search.names.push_back({entry->d_name, *short_name, std::nullopt});
        }
        closedir(listing);
        std::sort(search.names.begin() + long(first_listed), search.names.end(),
                  [](const FoundName& a, const FoundName& b) {
                      return a.dos_name != b.dos_name ? a.dos_name < b.dos_name
                                                      : a.host_name < b.host_name;
                  });
    }
    // A search for the volume label alone finds nothing: these disks have none.
    if (search.attribute == dos_attribute::Volume) search.names.clear();

    uint32_t id = next_search_id_++;
    if (next_search_id_ == 0) next_search_id_ = 1; // 0 marks a record no search wrote
    uint16_t error = 0;
    if (!deliver_next(m, id, search, error)) return fail(r, error);
    if (search.next < search.names.size()) {
        while (searches_.size() >= KeptSearches) searches_.erase(searches_.begin());
        searches_[id] = std::move(search);
    }
    succeed(r);
}

void Dos::find_next(Machine& m, Registers& r) {
    const uint8_t* record = memory_range(m, dta_segment_, dta_offset_, FindRecordSize);
    if (!record) return fail(r, dos_error::NoMoreFiles);
    uint32_t id = long_at(record + RecordSearchId);
    auto it = searches_.find(id);
    if (it == searches_.end()) return fail(r, dos_error::NoMoreFiles);
    uint16_t error = 0;
    bool delivered = deliver_next(m, id, it->second, error);
    if (!delivered || it->second.next >= it->second.names.size()) searches_.erase(it);
    if (!delivered) return fail(r, error);
    succeed(r);
}

bool Dos::deliver_next(Machine& m, uint32_t search_id, Search& search, uint16_t& error) {
    while (search.next < search.names.size()) {
        const FoundName& found = search.names[search.next++];
        if (found.entry) {
            const FatEntry& entry = *found.entry;
            write_find_record(m, search_id, search, entry.attribute, entry.time, entry.date,
                              entry.size, found.dos_name, error);
            return error == 0;
        }
        std::string path = found.host_name == "." ? search.directory
                           : found.host_name == ".."
                               ? search.parent
                               : join_host_path(search.directory, found.host_name);
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue; // gone since the listing, or dangling
        uint8_t attribute;
        if (S_ISDIR(info.st_mode)) {
            if (!(search.attribute & dos_attribute::Directory)) continue;
            attribute = dos_attribute::Directory;
        } else if (S_ISREG(info.st_mode)) {
            attribute = dos_attribute::Archive;
            if (!(info.st_mode & S_IWUSR)) attribute |= dos_attribute::ReadOnly;
        } else {
            continue; // devices, pipes and sockets are no DOS files
        }
        DosStamp stamp = dos_stamp_of(info.st_mtime);
        uint64_t size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
        write_find_record(m, search_id, search, attribute, stamp.time, stamp.date,
                          uint32_t(std::min<uint64_t>(size, UINT32_MAX)), found.dos_name, error);
        return error == 0;
    }
    error = dos_error::NoMoreFiles;
    return false;
}

void Dos::write_find_record(Machine& m, uint32_t search_id, const Search& search, uint8_t attribute,
                            uint16_t time, uint16_t date, uint32_t size,
                            const std::string& dos_name, uint16_t& error) {
    uint8_t* record = memory_range(m, dta_segment_, dta_offset_, FindRecordSize);
    if (!record) {
        error = dos_error::AccessDenied;
        return;
    }
    std::memset(record, 0, FindRecordSize);
    record[RecordDrive] = uint8_t(search.drive + 1);
    std::memcpy(record + RecordTemplate, search.pattern.data(), search.pattern.size());
    record[RecordSearchAttribute] = uint8_t(search.attribute);
    put_long(record + RecordSearchId, search_id);
    record[RecordAttribute] = attribute;
    put_word(record + RecordTime, time);
    put_word(record + RecordDate, date);
    put_long(record + RecordSize, size);
    std::memcpy(record + RecordName, dos_name.data(),
                std::min(dos_name.size(), RecordNameSize - 1));
    error = 0;
}

} // namespace pc
