// kivpak list: one line per member.
#include <cstdio>

#include "archive/archive_layout.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

namespace {

bool read_header(uint16_t index, MemberHeader* header) {
    return dos_seek(uint16_t(ArchiveHandle), MemberOffsetTable[index], SeekFromStart) != -1 &&
           dos_read(uint16_t(ArchiveHandle), header, MemberHeaderBytes) == MemberHeaderBytes;
}

} // namespace

int command_list(const Invocation& call) {
    open_and_scan(call.operands[0]);
    for (uint16_t i = 0; i < FontCount; ++i) {
        MemberHeader h;
        if (!read_header(i, &h)) {
            complain(call.operands[0] + ": Packed font file is corrupted");
            return StatusFailure;
        }
        std::string name = member_name(i);
        uint16_t date = date_of(h), time = time_of(h);
        std::string line = printable(name);
        line.append(name.size() < 12 ? 12 - name.size() : 0, ' ');
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, " %10lu %10lu  %04u-%02u-%02u %02u:%02u:%02u  %04X",
                      (unsigned long)compressed_size_of(h), (unsigned long)unpacked_size_of(h),
                      1980u + (date >> 9), (date >> 5) & 15u, date & 31u, time >> 11u,
                      (time >> 5) & 63u, (time & 31u) * 2u, crc_of(h));
        line += numbers;
        std::string description(font_row(i) + RowDescriptionColumn);
        if (!description.empty()) line += "  " + printable(description);
        std::printf("%s\n", line.c_str());
    }
    return StatusSound;
}
