#include "app/destination_prompt.h"

#include <algorithm>
#include <cstring>

#include "app/messages.h"
#include "app/startup.h"
#include "platform/file_services.h"
#include "screen/framed_windows.h"
#include "screen/input_field.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

namespace {

constexpr int16_t PathTextBytes = 82;
constexpr int16_t InputMaxChars = 80;
constexpr int16_t FullPathMaxChars = 81;
const char DefaultPath[] = "c:\\kiv\\";
const char AllFiles[] = "\\*.*";

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Completes the typed text to the pattern that the directory search is given: a leading
// backslash or slash takes the current drive (a host user's /home/ann is rooted too), a text
// without a drive is taken below the current directory, a text with a drive stands as typed;
// then "\*.*" follows the directory, in place of one separator that ends the text.
// False when the pattern would not fit the full-path buffer: such a path is invalid.
bool compose_search_pattern(const char* input, char* full) {
    const char* prefix = "";
    size_t prefix_length = 0;
    if (is_separator(input[0])) {
        prefix = CurrentDir;
        prefix_length = std::min<size_t>(2, std::strlen(CurrentDir));
    } else if (input[1] != ':') {
        prefix = CurrentDir;
        prefix_length = std::strlen(CurrentDir);
    }
    size_t input_length = std::strlen(input);
    size_t length = prefix_length + input_length;
    if (is_separator(input[input_length - 1])) --length;
    if (length + (sizeof AllFiles - 1) > size_t(FullPathMaxChars)) return false;
    std::memcpy(full, prefix, prefix_length);
    std::memcpy(full + prefix_length, input, input_length);
    full[length] = '\0';
    std::strcat(full, AllFiles);
    return true;
}

} // namespace

int16_t prompt_destination() {
    char input[PathTextBytes];
    char full[PathTextBytes];
    std::strcpy(input, DefaultPath);
    ActiveInputConfig->initial_cursor = -1;

    SavedWindow window = open_window(7, 8, 11, 64, BorderDouble, AttrNormal);
    if (!window) {
        report_error(ErrorNoWindowMemory);
        return -1;
    }
    put_text(9, 34, AttrBright, "ENTER PATH");
    put_text(11, 14, AttrNormal, "Type in the full drive and path of your Kiv or Kiv");
    put_text(12, 14, AttrNormal, "Folio directory or press <Return> if it is the same");
    put_text(13, 14, AttrNormal, "as the one already specified.");
    put_text(15, 16, AttrInverse, " Kiv path: ");

    for (;;) {
        if (edit_line(input, 15, 28, InputMaxChars, 37) == -1) {
            close_window(window);
            return -1;
        }
        trim_text(input);
        if (input[0] == '\0') continue;

        // A leading ~ is the home directory, on the drive that holds it (a host user's
        // ~/kiv), named in full before the path is completed; the field keeps the text typed.
        char home_path[TemporaryPathBytes];
        const char* typed = input;
        if (input[0] == '~' && (input[1] == '\0' || is_separator(input[1])))
            typed = dos_true_name(input, home_path);
        bool fits = typed && std::strlen(typed) <= size_t(InputMaxChars) &&
                    compose_search_pattern(typed, full);
        set_cursor_pos(MessageRow, 0);
        DirEntry entry;
        if (fits && find_files(AttributeDirectory, full, &entry, 1) >= 0) {
            full[std::strlen(full) - 3] = '\0'; // keeps the backslash before "*.*"
            upper_case_in_place(full);
            // A "/" typed for the host's sake shows as DOS's "\" in every message built
            // from the destination ("Error creating C:\KIV\FONT.FNT.").
            std::replace(full, full + std::strlen(full), '/', '\\');
            std::strcpy(DestinationDir, full);
            close_window(window);
            return 0;
        }
        report_error(ErrorInvalidPath);
    }
}
