// kivpak list: one line per member, the names alone, or one JSON document, for each archive
// named. A damaged archive is listed as far as its catalogue could be read, and the damage is
// named after it.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "archive/archive_layout.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

namespace {

// The version of the JSON document's layout: raised whenever a key changes its meaning or
// goes, so that a script can tell.
constexpr int JsonFormatVersion = 1;

std::string description_of(uint16_t index) {
    return font_row(index) + RowDescriptionColumn;
}

void print_line(uint16_t index, const MemberHeader& h) {
    std::string name = member_name(index);
    Shown line = from_archive(name);
    line += ours(std::string(name.size() < 12 ? 12 - name.size() : 0, ' '));
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %10lu %10lu  ", (unsigned long)compressed_size_of(h),
                  (unsigned long)unpacked_size_of(h));
    line += ours(numbers + date_time_text(h, ' '));
    std::snprintf(numbers, sizeof numbers, "  %04X", crc_of(h));
    line += ours(numbers);
    std::string description = description_of(index);
    if (!description.empty()) line += "  " + from_archive(description);
    say(line);
}

std::string json_member(uint16_t index, const MemberHeader& h, bool last) {
    char text[512];
    std::snprintf(text, sizeof text,
                  ", \"packed_size\": %lu, \"unpacked_size\": %lu, \"date\": \"%s\", "
                  "\"crc\": \"%04X\", \"method\": %u}%s\n",
                  (unsigned long)compressed_size_of(h), (unsigned long)unpacked_size_of(h),
                  date_time_text(h, 'T').c_str(), crc_of(h), unsigned(h.method), last ? "" : ",");
    return "    {\"name\": " + json_string_of_archive(member_name(index)) +
           ", \"description\": " + json_string_of_archive(description_of(index)) + text;
}

std::string json_document(const std::string& archive, const std::vector<MemberHeader>& headers,
                          const std::vector<bool>& rows, bool damaged) {
    std::string shown_archive = is_standard_input(archive) ? "-" : archive;
    std::string doc = "{\n  \"format_version\": " + std::to_string(JsonFormatVersion) +
                      ",\n  \"archive\": " + json_string_of_host(shown_archive) + ",\n";
    if (damaged) doc += "  \"damaged_at\": " + std::to_string(CatalogueFaultOffset) + ",\n";
    std::vector<uint16_t> listed;
    for (uint16_t i = 0; i < FontCount; ++i)
        if (rows[i]) listed.push_back(i);
    doc += std::string("  \"members\": [") + (listed.empty() ? "" : "\n");
    for (size_t n = 0; n < listed.size(); ++n)
        doc += json_member(listed[n], headers[listed[n]], n + 1 == listed.size());
    return doc + (listed.empty() ? "" : "  ") + "]\n}\n";
}

// Lists one archive; false when it could not be read to its end (said on standard error).
// With several archives each comes under its name, a blank line between them, as unzip -l
// shows them; `headed` tells whether one came before.
bool list_one(const std::string& operand, const Invocation& call, bool heading, bool* headed,
              std::vector<bool>* pattern_found) {
    std::optional<DamagedArchive> damage;
    try {
        open_and_scan(operand);
    } catch (const DamagedArchive& found) {
        damage = found;
    } catch (const CannotOpen&) {
        close_archive();
        return false;
    }
    // The rows before the damage are listed; a member's header is read again for its sizes.
    std::vector<MemberHeader> headers(FontCount);
    for (uint16_t i = 0; i < FontCount; ++i)
        if (!read_member_header(i, &headers[i]))
            throw DamagedArchive{MessageArchive + ": cannot be read"};
    std::vector<std::string> unmatched;
    std::vector<bool> rows = selected_rows(call.patterns, call.excludes, &unmatched);
    for (size_t n = 0; n < call.patterns.size(); ++n)
        if (std::find(unmatched.begin(), unmatched.end(), call.patterns[n]) == unmatched.end())
            (*pattern_found)[n] = true;

    if (call.json) {
        say_json(json_document(archive_file_of(operand), headers, rows, damage.has_value()));
    } else {
        if (heading && *headed) say("");
        if (heading) say("Archive: " + MessageArchive);
        *headed = true;
        for (uint16_t i = 0; i < FontCount; ++i) {
            if (!rows[i]) continue;
            if (call.names_only)
                say(from_archive(member_name(i)));
            else
                print_line(i, headers[i]);
        }
    }
    close_archive();
    if (damage) complain(damage->message);
    return !damage;
}

} // namespace

int command_list(const Invocation& call) {
    int status = StatusSound;
    const bool several = call.operands.size() > 1;
    std::vector<bool> pattern_found(call.patterns.size(), false);
    bool headed = false;
    for (const std::string& archive : call.operands)
        if (!list_one(archive, call, several, &headed, &pattern_found)) status = StatusFailure;
    for (size_t n = 0; n < call.patterns.size(); ++n)
        if (!pattern_found[n]) {
            complain(from_host(call.patterns[n]) + ": no member matches it" +
                     (several ? Shown(" in any of the archives") : " in " + MessageArchive));
            status = StatusFailure;
        }
    return status;
}
