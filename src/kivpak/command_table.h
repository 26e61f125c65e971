// kivpak's commands and options as data: one row per command and one per option. The parser,
// the usage and --help are made from these rows, and the completion and the manual page are
// checked against --help, so that a new command or option is one row here and its function.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kivpak/kivpak.h"

// A command line that cannot be run, with the words that say why.
struct UsageError {
    std::string text;
};

struct OptionDesc {
    char short_name;       // 0 when it has none
    const char* long_name; // nullptr when it has none
    const char* value;     // the value's name in the usage and the help; nullptr for a switch
    const char* help;
    // Takes the option into the invocation; throws UsageError for a value it cannot use.
    void (*apply)(Invocation& call, const char* value);
    // Taken with every command (and without one), as --help is.
    bool global = false;
};

struct CommandDesc {
    const char* name;
    const char* alias;
    // The options as the usage shows them: "[-q|-v]" are options that exclude each other,
    // "[...]..." one that may be given again. The command takes exactly the options named.
    const char* options;
    const char* operands; // as the usage shows them
    const char* help;
    size_t least_operands;       // the archive included
    size_t most_operands;        // SIZE_MAX for any number
    const char* operands_needed; // the usage error when the count is wrong
    int (*run)(const Invocation& call);
};

extern const std::vector<OptionDesc> Options;
extern const std::vector<CommandDesc> Commands;

// The command named by its name or its alias, or nullptr.
const CommandDesc* find_command(const std::string& word);
// Whether the command's usage names the option (by its short or its long form).
bool command_takes(const CommandDesc& command, const OptionDesc& option);
// Whether a piece of a usage ("[-q|-v]") names the option.
bool usage_names(std::string_view usage, const OptionDesc& option);
// The usage lines ("Usage: kivpak list ..."), one per command and one for --help and
// --version; and the whole help.
std::string usage_text();
std::string help_text();
