// kivpak list: one line per member, or one JSON document. A damaged archive is listed as far
// as its catalogue could be read, and the damage is named after it.
#include <cstdio>
#include <optional>

#include "archive/archive_layout.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

namespace {

std::string description_of(uint16_t index) {
    return font_row(index) + RowDescriptionColumn;
}

void print_line(uint16_t index, const MemberHeader& h) {
    std::string name = member_name(index);
    std::string line = printable(name);
    line.append(name.size() < 12 ? 12 - name.size() : 0, ' ');
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %10lu %10lu  ", (unsigned long)compressed_size_of(h),
                  (unsigned long)unpacked_size_of(h));
    line += numbers + date_time_text(h, ' ');
    std::snprintf(numbers, sizeof numbers, "  %04X", crc_of(h));
    line += numbers;
    std::string description = description_of(index);
    if (!description.empty()) line += "  " + printable(description);
    std::printf("%s\n", line.c_str());
}

// A JSON string of UTF-8 text.
std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        unsigned char b = (unsigned char)c;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void print_json_member(uint16_t index, const MemberHeader& h, bool last) {
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X", crc_of(h));
    std::printf("    {\"name\": %s, \"description\": %s, \"packed_size\": %lu, "
                "\"unpacked_size\": %lu, \"date\": \"%s\", \"crc\": \"%s\", \"method\": %u}%s\n",
                json_string(utf8_of_cp437(member_name(index))).c_str(),
                json_string(utf8_of_cp437(description_of(index))).c_str(),
                (unsigned long)compressed_size_of(h), (unsigned long)unpacked_size_of(h),
                date_time_text(h, 'T').c_str(), crc, unsigned(h.method), last ? "" : ",");
}

} // namespace

int command_list(const Invocation& call) {
    const std::string& archive = call.operands[0];
    std::optional<DamagedArchive> damage;
    try {
        open_and_scan(archive);
    } catch (const DamagedArchive& found) {
        damage = found;
    }
    // The rows before the damage are listed; a member's header is read again for its sizes.
    std::vector<MemberHeader> headers(FontCount);
    for (uint16_t i = 0; i < FontCount; ++i)
        if (!read_member_header(i, &headers[i]))
            throw DamagedArchive{MessageArchive + ": cannot be read"};

    if (call.json) {
        std::printf("{\n  \"archive\": %s,\n",
                    json_string(valid_utf8(is_standard_input(archive) ? "-" : archive)).c_str());
        if (damage) std::printf("  \"damaged_at\": %lu,\n", (unsigned long)CatalogueFaultOffset);
        std::printf("  \"members\": [%s", FontCount ? "\n" : "");
        for (uint16_t i = 0; i < FontCount; ++i)
            print_json_member(i, headers[i], i + 1 == FontCount);
        std::printf("%s]\n}\n", FontCount ? "  " : "");
    } else {
        for (uint16_t i = 0; i < FontCount; ++i) print_line(i, headers[i]);
    }
    if (damage) throw *damage;
    return StatusSound;
}
