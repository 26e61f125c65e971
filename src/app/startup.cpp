#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/copy_run.h"
#include "app/font_selection.h"
#include "app/introduction.h"
#include "app/messages.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "platform/console.h"
#include "platform/drive_names.h"
#include "platform/file_services.h"
#include "platform/keyboard_services.h"
#include "platform/process.h"
#include "platform/video_services.h"
#include "screen/input_field.h"
#include "screen/list_box.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

uint8_t BiosOutput = 0;
char CurrentDir[DirTextBytes] = {};
char DestinationDir[DirTextBytes] = {};

namespace {

constexpr uint16_t PathBufferMaxChars = PathBufferBytes - 1;
const char ArchiveExtension[] = ".PAK";

bool is_bios_word(const char* word) {
    return (word[0] == '-') && (word[1] == 'b' || word[1] == 'B') && word[2] == '\0';
}

// "Cannot find packed font file", and on standard error what was looked for and where, in
// DOS's terms and the host's.
[[noreturn]] void report_no_archive(const char* looked_for, const char* dos_name) {
    char where[400];
    describe_directory_of(dos_name, where, sizeof where);
    char hint[512];
    std::snprintf(hint, sizeof hint, "kivfont: looked for %s in %s", looked_for, where);
    report_fatal_error_with_hint(ErrorNoArchive, hint);
}

// The last component of a DOS name: what follows its last separator or drive colon.
const char* file_name_of(const char* dos_name) {
    const char* name = dos_name;
    for (const char* p = dos_name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

// Every module's shared state back to its start, also when the entry runs again in the same
// process (the tests run the installer many times over). Each module resets its own, so a
// new global goes into its module's reset and cannot be left off a list here.
void reset_program_state() {
    BiosOutput = 0;
    CurrentDir[0] = '\0';
    DestinationDir[0] = '\0';
    reset_font_selection();
    reset_copy_run();
    reset_installer_buffers();
    reset_screen_cells();
    reset_list_box();
    reset_input_field();
    reset_text_helpers();
    reset_keyboard_services();
}

void take_current_dir() {
    char buffer[DirTextBytes] = {};
    get_current_dir('-', buffer);
    std::strncpy(CurrentDir, buffer, DirTextBytes - 1);
    CurrentDir[DirTextBytes - 1] = '\0';
    upper_case_in_place(CurrentDir);
    // DOS cannot name a current directory deeper than its 64 characters: CurrentDir then
    // stays empty, and the path prompt's completions are left to DOS's own relative paths.
    size_t length = std::strlen(CurrentDir);
    if (length > 0 && CurrentDir[length - 1] != '\\' && length + 1 < DirTextBytes) {
        CurrentDir[length] = '\\';
        CurrentDir[length + 1] = '\0';
    }
}

} // namespace

void allocate_buffers() {
    if (!allocate_archive_buffers()) report_error(ErrorNoMemory);
}

void parse_command_line(int argc, char** argv) {
    PathBuffer[0] = '\0';
    for (int i = 1; i < argc; ++i) {
        if (is_bios_word(argv[i])) {
            BiosOutput = 1;
        } else {
            // A host shell can pass words longer than the buffer: keep what fits.
            std::strncpy(PathBuffer, argv[i], PathBufferMaxChars);
            PathBuffer[PathBufferMaxChars] = '\0';
        }
    }
}

void open_archive() {
    int16_t handle = -1;
    if (PathBuffer[0] != '\0') {
        upper_case_in_place(PathBuffer);
        if (!std::strstr(PathBuffer, ArchiveExtension)) {
            size_t room = PathBufferMaxChars - (sizeof ArchiveExtension - 1);
            if (std::strlen(PathBuffer) > room) PathBuffer[room] = '\0';
            std::strcat(PathBuffer, ArchiveExtension);
        }
        handle = dos_open(PathBuffer, OpenReadOnly);
        if (handle == -1) report_no_archive(file_name_of(PathBuffer), PathBuffer);
    } else {
        handle = dos_open("FONTS.PAK", OpenReadOnly);
        if (handle == -1) handle = dos_open("LFONTS.PAK", OpenReadOnly);
        if (handle == -1) report_no_archive("FONTS.PAK and LFONTS.PAK", "FONTS.PAK");
    }
    ArchiveHandle = handle;
}

int kivfont_main(int argc, char** argv) {
    reset_program_state();
    try {
        console_line(BannerLine);
        allocate_buffers();
        parse_command_line(argc, argv);
        open_archive();
        take_current_dir();
        scan_catalogue();
        if (show_introduction() == 0) {
            open_selection_screen();
            run_selection_keys();
        }
        dos_close(ArchiveHandle);
        clear_region(0, 0, ScreenRows, 80, AttrNormal);
        set_cursor_shape(1, -1, -1);
    } catch (const ProcessExit& exit) {
        return exit.status;
    }
    return 0;
}
