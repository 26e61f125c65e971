// kivpak test: unpacks every member without writing it and checks its CRC; with -q only the
// members that fail are named.
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "kivpak/kivpak.h"
#include "kivpak/members_ahead.h"

// One member's verdict, as `kivpak test` prints it after the name.
const char* test_verdict(UnpackResult result) {
    // There is no default case, so that a compiler can warn when a new result has no words here.
    // WriteFailed falls through to the general word; write_one handles that result before it asks
    // for a verdict.
    switch (result) {
    case UnpackResult::Sound:
        return "OK";
    case UnpackResult::CrcMismatch:
        return "Packed font file is corrupted (CRC mismatch)";
    case UnpackResult::ReadFailed:
        return "Packed font file is corrupted (packed data cut short)";
    case UnpackResult::TooLong:
        return "Packed font file is corrupted (unpacks past its recorded size)";
    case UnpackResult::WriteFailed:
        break;
    }
    return "failed";
}

int command_test(const Invocation& call) {
    // This has to come first, since the selection and FontCount depend on the scan. A
    // DamagedArchive thrown by it is not caught here, so no member is tested then.
    open_and_scan(call.operands[0]);
    int status = StatusSound;
    std::vector<std::string> unmatched;
    std::vector<bool> selected = selected_rows({}, call.excludes, &unmatched);
    std::vector<uint16_t> rows;
    for (uint16_t i = 0; i < FontCount; ++i)
        if (selected[i]) rows.push_back(i);
    // Both paths below report through this. One bad member settles the status, and the later ones
    // are still tested.
    auto tell = [&](uint16_t i, UnpackResult result) {
        if (result != UnpackResult::Sound) status = StatusFailure;
        if (result != UnpackResult::Sound || !call.quiet)
            say(from_archive(member_name(i)) + ": " + test_verdict(result));
    };
    const unsigned threads = unpacking_threads(call.jobs, rows.size());
    if (threads == 1) {
        for (uint16_t i : rows) {
            MemberHeader header;
            uint16_t crc = 0;
            // The handle -1 stands where extract passes a real output; only the result is used,
            // not the header or the CRC.
            tell(i, unpack_member(i, -1, &header, &crc));
        }
        return status;
    }
    unpack_ahead(rows, threads, false, [&](MemberAhead& m) {
        MemberHeader header;
        uint16_t crc = 0;
        // A member marked in_turn has no result from ahead and is unpacked now.
        tell(m.index, m.in_turn ? unpack_member(m.index, -1, &header, &crc) : m.result);
        // Returning true goes on to the next member, even after a failure.
        return true;
    });
    return status;
}
