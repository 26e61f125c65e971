// kivpak: the command line, and the way every run ends.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <getopt.h>

#include "kiv_version.h"
#include "kivpak/command_table.h"
#include "pc/standard_streams.h"
#include "platform/process.h"

namespace {

// The option as the user wrote it, for messages.
std::string written_option(char** argv, int index) {
    std::string word = argv[index - 1] ? argv[index - 1] : "";
    size_t equals = word.find('=');
    return word.rfind("--", 0) == 0 && equals != std::string::npos ? word.substr(0, equals) : word;
}

// An option's name in messages: its short form where it has one.
std::string option_name(const OptionDesc& option) {
    return option.short_name ? std::string("-") + option.short_name
                             : std::string("--") + option.long_name;
}

struct Parsed {
    Invocation call;
    const CommandDesc* command = nullptr;
    bool help = false, version = false;
    std::vector<const OptionDesc*> given;
    std::vector<std::string> after_dashes; // the words after "--"
};

// getopt_long's tables, made from the option rows: a long option answers with its short
// letter, or with 256 + its row.
struct GetoptTables {
    std::string short_options;
    std::vector<option> long_options;
};
GetoptTables getopt_tables() {
    // '-' first: operands come back in order wherever they stand, whatever POSIXLY_CORRECT
    // says; ':' next: a missing value is told apart from an unknown option.
    GetoptTables t{"-:", {}};
    for (size_t row = 0; row < Options.size(); ++row) {
        const OptionDesc& o = Options[row];
        int answer = o.short_name ? o.short_name : int(256 + row);
        if (o.short_name) t.short_options += std::string(1, o.short_name) + (o.value ? ":" : "");
        if (o.long_name)
            t.long_options.push_back(
                {o.long_name, o.value ? required_argument : no_argument, nullptr, answer});
    }
    t.long_options.push_back({nullptr, 0, nullptr, 0});
    return t;
}

const OptionDesc* option_answering(int answer) {
    for (size_t row = 0; row < Options.size(); ++row)
        if (Options[row].short_name ? Options[row].short_name == answer : int(256 + row) == answer)
            return &Options[row];
    return nullptr;
}

Parsed parse(int argc, char** argv) {
    Parsed p;
    Invocation& call = p.call;
    std::string command_word;
    GetoptTables tables = getopt_tables();
    opterr = 0; // the messages are kivpak's own
    for (;;) {
        int index = 0;
        int c = getopt_long(argc, argv, tables.short_options.c_str(), tables.long_options.data(),
                            &index);
        if (c == -1) break;
        if (c == 1) {
            if (command_word.empty())
                command_word = optarg;
            else
                call.operands.push_back(optarg);
            continue;
        }
        if (c == ':') throw UsageError{written_option(argv, optind) + " needs a value"};
        const OptionDesc* option = c == '?' ? nullptr : option_answering(c);
        if (!option) {
            std::string word = written_option(argv, optind);
            if (word.rfind("--", 0) != 0)
                throw UsageError{std::string("unknown option '-") + char(optopt) + "'"};
            // getopt names the option in optopt when only its value was wrong.
            if (optopt != 0) throw UsageError{word + " takes no value"};
            throw UsageError{"unknown option '" + word + "'"};
        }
        option->apply(call, optarg);
        if (option->long_name && std::strcmp(option->long_name, "help") == 0) p.help = true;
        if (option->long_name && std::strcmp(option->long_name, "version") == 0) p.version = true;
        p.given.push_back(option);
    }
    for (int i = optind; i < argc; ++i) {
        if (command_word.empty())
            command_word = argv[i];
        else
            p.after_dashes.push_back(argv[i]);
    }
    if (command_word.empty()) return p;
    p.command = find_command(command_word);
    if (!p.command) throw UsageError{"unknown command '" + command_word + "'"};
    call.command = p.command->name;
    // list ARCHIVE... -- PATTERN...: the words after "--" select members once an archive has
    // been named; the first names the archive when none was (list -- -odd.pak). Elsewhere
    // "--" only ends the options.
    if (call.command == "list") {
        size_t first = 0;
        if (call.operands.empty() && !p.after_dashes.empty()) {
            call.operands.push_back(p.after_dashes[0]);
            first = 1;
        }
        call.patterns.assign(p.after_dashes.begin() + long(first), p.after_dashes.end());
    } else {
        call.operands.insert(call.operands.end(), p.after_dashes.begin(), p.after_dashes.end());
    }
    return p;
}

// The commands that take an option, for the usage error that names them.
std::string commands_taking(const OptionDesc& option) {
    std::vector<const char*> names;
    for (const CommandDesc& command : Commands)
        if (command_takes(command, option)) names.push_back(command.name);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Options that one bracket of the usage offers as alternatives ("[-q|-v]") exclude each
// other.
void check_exclusions(const Parsed& p) {
    std::string usage = p.command->options;
    for (size_t open = usage.find('['); open != std::string::npos;
         open = usage.find('[', open + 1)) {
        std::string group = usage.substr(open + 1, usage.find(']', open) - open - 1);
        if (group.find('|') == std::string::npos) continue;
        std::vector<std::string> present;
        for (const OptionDesc* option : p.given) {
            std::string name = option_name(*option);
            if (!option->global && usage_names(group, *option) &&
                std::find(present.begin(), present.end(), name) == present.end())
                present.push_back(name);
        }
        if (present.size() > 1)
            throw UsageError{present[0] + " and " + present[1] + " exclude each other"};
    }
}

void check_shape(const Parsed& p) {
    if (!p.command) throw UsageError{"a command is needed"};
    const CommandDesc& command = *p.command;
    const Invocation& call = p.call;
    for (const OptionDesc* option : p.given)
        if (!command_takes(command, *option))
            throw UsageError{option_name(*option) + " belongs to " + commands_taking(*option)};
    if (!call.jobs_text.empty() && call.jobs == 0)
        throw UsageError{"-j needs a number of members from 1 to 1024, not '" + call.jobs_text +
                         "'"};
    size_t n = call.operands.size();
    if (n < command.least_operands || n > command.most_operands)
        throw UsageError{command.operands_needed};
    if (call.command == "create" && is_standard_input(call.operands[0]))
        throw UsageError{"create writes an archive file: name it ('-' is not one)"};
    check_exclusions(p);
}

// kivpak's own text, line by line through the output funnel.
void say_lines(const std::string& text, FILE* to) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        say(text.substr(at, end - at).c_str(), to);
        at = end + 1;
    }
}

// What was printed must have reached standard output: a full disk or a closed file is a
// failure like any other.
int checked_output(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    int error = errno;
    complain("standard output cannot be written: " +
             from_host(error ? std::strerror(error) : "write error"));
    return StatusFailure;
}

// --help and --version win over a usage error anywhere before "--".
void look_for_help(int argc, char** argv, Parsed& p) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) p.help = true;
        if (std::strcmp(argv[i], "--version") == 0) p.version = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    pc::open_missing_standard_streams(); // before anything of ours can take 0, 1 or 2
    // The locale's character type tells the output funnel how the terminal shows text.
    std::setlocale(LC_CTYPE, "");
    int status;
    try {
        Parsed p;
        look_for_help(argc, argv, p);
        if (!p.help && !p.version) p = parse(argc, argv);
        if (p.help) {
            say_lines(help_text(), stdout);
            return checked_output(StatusSound);
        }
        if (p.version) {
            say("kivpak " + ours(KIV_VERSION));
            return checked_output(StatusSound);
        }
        check_shape(p);
        boot_kivpak_machine();
        status = map_kivpak_drives(p.call);
        if (status == StatusSound) status = p.command->run(p.call);
    } catch (const UsageError& error) {
        complain(from_host(error.text));
        say_lines(usage_text(), stderr);
        return StatusUsage;
    } catch (const DamagedArchive& damage) {
        complain(damage.message);
        status = StatusFailure;
    } catch (const CannotOpen&) {
        status = StatusFailure;
    } catch (const ProcessExit& exit) {
        status = exit.status;
    } catch (const std::exception& error) {
        complain(from_host(error.what()));
        status = StatusFailure;
    }
    close_archive();
    end_kivpak_machine();
    return checked_output(status);
}
