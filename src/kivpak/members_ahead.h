// kivpak test and extract on several threads: the members' packed bytes are read through
// DOS on the calling thread, in archive order, and unpacked ahead by workers, each with its
// own decoder block; the caller takes each member's outcome in archive order, so that what is
// printed, written and moved into place is as with one thread.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/member_extraction.h"

// One member unpacked ahead. When `in_turn` is set it was too large to hold in memory and
// the caller unpacks it the usual way in its turn; otherwise the outcome is as
// unpack_member's: header, result and crc, and (when the bytes were kept) the bytes that
// unpack_member would have written before that result.
struct MemberAhead {
    uint16_t index = 0;
    bool in_turn = false;
    MemberHeader header{};
    UnpackResult result = UnpackResult::ReadFailed;
    uint16_t crc = 0;
    std::vector<uint8_t> bytes;
};

// The threads for `members` members when -j asked for `asked` (0: one per online CPU).
unsigned unpacking_threads(unsigned asked, size_t members);

// Unpacks the rows in `rows` on `threads` workers (2 or more) and hands each to `take` on
// the calling thread, in the order of `rows`; keep_bytes keeps the unpacked bytes (extract),
// else only the CRC is run (test). Stops early when take returns false.
void unpack_ahead(const std::vector<uint16_t>& rows, unsigned threads, bool keep_bytes,
                  const std::function<bool(MemberAhead&)>& take);

// As unpack_member with output_handle, on a member unpacked ahead: writes its kept bytes to
// the handle and gives its header, result and crc.
UnpackResult replay_member(MemberAhead& member, int16_t output_handle, MemberHeader* header,
                           uint16_t* crc);
