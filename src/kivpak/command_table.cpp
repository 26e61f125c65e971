// The rows of kivpak's commands and options, and the usage and help made from them.
#include "kivpak/command_table.h"

#include <cstdint>

namespace {

// A repeated -C replaces the earlier value. An empty DIR is refused here because dos_path_of has
// no DOS form for an empty path, and with -p command_extract would not complain about it at all.
void set_directory(Invocation& call, const char* value) {
    if (*value == '\0') throw UsageError{"-C needs a directory"};
    call.directory = value;
}

// The first '=' divides the value, so the description may hold more of them: "A.FNT=x=y" gives the
// name "A.FNT" and the text "x=y". A value without '=' or with nothing before it is refused, while
// "A.FNT=" is accepted with an empty text. The name itself is not checked here.
void add_description(Invocation& call, const char* value) {
    std::string text = value;
    size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError{"--describe needs NAME=TEXT, not '" + text + "'"};
    call.descriptions.emplace_back(text.substr(0, equals), text.substr(equals + 1));
}

// 1 to 1024 members at once, written in decimal; anything else stays 0, which the check of
// the command line reports once it has made sure that the command takes -j.
void set_jobs(Invocation& call, const char* value) {
    call.jobs_text = value;
    unsigned jobs = 0;
    for (char digit : call.jobs_text) {
        // Testing the limit before the next digit is added keeps `jobs` at 10249 or less (1024 *
        // 10 + 9), so no length of input can overflow it. "99999" reaches 9999 after four digits,
        // and the fifth turns it into 0.
        if (digit < '0' || digit > '9' || jobs > 1024) {
            jobs = 0;
            break;
        }
        jobs = jobs * 10 + unsigned(digit - '0');
    }
    // The loop looks at the limit only when another digit follows, so "1025" leaves it as 1025 and
    // is turned into 0 here. An empty value and "0" arrive as 0 already.
    call.jobs = jobs <= 1024 ? jobs : 0;
}

void add_exclusion(Invocation& call, const char* value) {
    if (*value == '\0') throw UsageError{"--exclude needs a pattern"};
    call.excludes.emplace_back(value);
}

// The value is stored as given, and its X:=PATH form is not checked at this point. Each --drive
// adds to the list.
void add_drive(Invocation& call, const char* value) {
    call.drives.emplace_back(value);
}

void set_dosbox_conf(Invocation& call, const char* value) {
    if (*value == '\0') throw UsageError{"--dosbox-conf needs a file"};
    call.dosbox_conf = value;
}

} // namespace

// --help lists the options in this order. A row that is not global must also be named in the
// `options` text of at least one command, or command_takes refuses it everywhere and the help
// shows it with empty parentheses. The last field, where it is given, marks the option as global.
const std::vector<OptionDesc> Options = {
    {'C', "directory", "DIR",
     "unpack into DIR, made when missing; the current directory by default", set_directory},
    {'f', "force", nullptr, "replace an existing archive, or existing files",
     [](Invocation& call, const char*) { call.force = true; }},
    {'j', "jobs", "N",
     "unpack up to N members at once, 1 to 1024 (one per online CPU by default); what is "
     "printed and written stays the same",
     set_jobs},
    {'k', "keep-old-files", nullptr, "leave existing files as they are, and say so with -v",
     [](Invocation& call, const char*) { call.keep_old = true; }},
    {'p', "stdout", nullptr, "write the members' bytes to standard output, nothing to disk",
     [](Invocation& call, const char*) { call.to_stdout = true; }},
    {'q', "quiet", nullptr, "print only the members that fail, or nothing on success",
     [](Invocation& call, const char*) { call.quiet = true; }},
    {'v', "verbose", nullptr, "print each member's size and date too",
     [](Invocation& call, const char*) { call.verbose = true; }},
    {'1', "names", nullptr, "the members' names only, one a line",
     [](Invocation& call, const char*) { call.names_only = true; }},
    {0, "json", nullptr, "list as JSON documents, one per archive",
     [](Invocation& call, const char*) { call.json = true; }},
    {0, "exclude", "PATTERN", "leave out the members that PATTERN matches; may be given again",
     add_exclusion},
    {0, "describe", "NAME=TEXT", "give member NAME a description", add_description},
    {0, "drive", "X:=PATH",
     "drive X: is the host directory or disk image PATH, as for kivfont; a path that begins "
     "with X: then names a file on it (a:\\FONTS.PAK)",
     add_drive, true},
    {0, "dosbox-conf", "FILE",
     "the drives that the mount and imgmount lines of a DOSBox configuration mount; --drive "
     "wins for its letter",
     set_dosbox_conf, true},
    {'h', "help", nullptr, "show this help", [](Invocation&, const char*) {}, true},
    {0, "version", nullptr, "show the version", [](Invocation&, const char*) {}, true},
};

// The `options` text is read by usage_names as well as printed, so changing it changes what the
// command accepts. Write each option there exactly as it is typed, set off by blanks, brackets or
// bars. The two counts include the archive, which is why create needs at least 2.
const std::vector<CommandDesc> Commands = {
    {"list", "l", "[--json|-1] [--exclude PATTERN]...", "ARCHIVE... [-- PATTERN...]",
     "one line per member: name, packed size, unpacked size, date and time, CRC and "
     "description; several archives one after the other, each under its name; the PATTERNs "
     "after -- select the members listed",
     1, SIZE_MAX, "list needs an archive", command_list},
    {"test", "t", "[-q] [-j N] [--exclude PATTERN]...", "ARCHIVE",
     "unpack every member without writing it and check its CRC", 1, 1, "test needs one archive",
     command_test},
    {"extract", "x", "[-f|-k] [-C DIR|-p] [-q|-v] [-j N] [--exclude PATTERN]...",
     "ARCHIVE [PATTERN...]", "unpack all members, or those that match a PATTERN", 1, SIZE_MAX,
     "extract needs an archive", command_extract},
    {"create", "c", "[-f] [--describe NAME=TEXT]...", "ARCHIVE FILE[=NAME]...",
     "pack the files into a new archive; each member is named by the file's base name in upper "
     "case, or by the NAME given as FILE=NAME, which must be a DOS 8.3 name, and dated with the "
     "file's modification time",
     2, SIZE_MAX, "create needs an archive and files", command_create},
};

// The match is exact and in the case given. The pointer refers to a row of Commands, so the caller
// does not own it.
const CommandDesc* find_command(const std::string& word) {
    for (const CommandDesc& command : Commands)
        if (word == command.name || word == command.alias) return &command;
    return nullptr;
}

bool command_takes(const CommandDesc& command, const OptionDesc& option) {
    return option.global || usage_names(command.options, option);
}

// Looks for the option as a whole word. Brackets and bars become blanks and a blank is added at
// both ends, so "[-q|-v]" holds both " -q " and " -v ". The blanks around the word matter: the
// bare text "-j" also occurs in "--json", and list would otherwise seem to take -j.
bool usage_names(std::string_view usage_words, const OptionDesc& option) {
    std::string usage(usage_words);
    for (char& c : usage)
        if (c == '[' || c == ']' || c == '|') c = ' ';
    std::string words = " " + usage + " ";
    std::string short_form = option.short_name ? std::string(" -") + option.short_name + " " : "";
    std::string long_form = option.long_name ? std::string(" --") + option.long_name + " " : "";
    // A form the option lacks is an empty string, which find() reports at position 0 of any text.
    // Without the empty() tests, an option with only a long name would match every usage.
    return (!short_form.empty() && words.find(short_form) != std::string::npos) ||
           (!long_form.empty() && words.find(long_form) != std::string::npos);
}

namespace {

// Words of `text` wrapped to lines of at most 79 columns, each line after the first starting
// at column `indent`.
std::string wrapped(const std::string& text, size_t first_column, size_t indent) {
    // `first_column` is where the caller's text already ends on the line, so the first line breaks
    // at the right place too.
    std::string out;
    size_t column = first_column;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        size_t length = end - at;
        // The 1 counts the blank before the word: at column 70 a word of 8 still fits (79) and one
        // of 9 moves down. The first word never causes a break, and a word longer than a line is
        // left whole.
        if (!out.empty() && column + 1 + length > 79) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!out.empty()) {
            out += ' ';
            ++column;
        }
        out.append(text, at, length);
        column += length;
        // Skips the one blank that ended the word. After the last word this passes the end of the
        // text, which stops the loop.
        at = end + 1;
    }
    return out + "\n";
}

// Fills the left-hand column of the help, keeping at least two blanks after the text. "extract, x"
// has 10 characters and just fits the width of 12; anything longer would get a line of its own.
std::string padded(std::string text, size_t width) {
    if (text.size() + 2 > width) return text + "\n" + std::string(width, ' ');
    text.resize(width, ' ');
    return text;
}

// The commands that take a (non-global) option, for the help.
std::string taken_by(const OptionDesc& option) {
    // Derived from the usage texts, in the order of Commands: -j gives "test, extract" and -f
    // gives "extract, create".
    std::string names;
    for (const CommandDesc& command : Commands)
        if (command_takes(command, option))
            names += std::string(names.empty() ? "" : ", ") + command.name;
    return names;
}

} // namespace

// The seven blanks before the later commands are as wide as "Usage: ", so that the program's name
// lines up.
std::string usage_text() {
    std::string text;
    for (const CommandDesc& command : Commands)
        text += std::string(text.empty() ? "Usage: " : "       ") + "kivpak " + command.name + " " +
                command.options + " " + command.operands + "\n";
    return text + "       kivpak --help | --version\n";
}

std::string help_text() {
    std::string text = usage_text() + "\nPacks, lists, checks and unpacks the packed font "
                                      "archives of the Kiv\nfont installer.\n\n";
    // The two blanks and the padded 12 make the 14 given to wrapped as start and indent. These
    // three numbers have to change together, as do 2, 26 and 28 for the options below.
    for (const CommandDesc& command : Commands)
        text += "  " + padded(std::string(command.name) + ", " + command.alias, 12) +
                wrapped(command.help, 14, 14);
    text += "\n";
    for (const OptionDesc& option : Options) {
        // Without a short name, the two blanks here and the two before "--" take the place of "-f,
        // ", so the long names stand in one column.
        std::string forms = option.short_name ? std::string("-") + option.short_name : "  ";
        if (option.long_name)
            forms += std::string(option.short_name ? ", --" : "  --") + option.long_name;
        if (option.value) forms += std::string(" ") + option.value;
        std::string help = option.help;
        if (!option.global) help += " (" + taken_by(option) + ")";
        text += "  " + padded(forms, 26) + wrapped(help, 28, 28);
    }
    return text + "\n"
                  "ARCHIVE '-' is standard input for list, test and extract; create refuses it.\n"
                  "An ARCHIVE that is not there and has no extension is looked for as\n"
                  "ARCHIVE.PAK, then ARCHIVE.pak.\n"
                  "A PATTERN matches as in DOS's DIR: * and ? within the name and within the\n"
                  "extension, any case; a pattern without a dot that ends in * takes any\n"
                  "extension.\n"
                  "\n"
                  "Exit status: 0 when everything asked for was done and sound, 1 on a failure,\n"
                  "2 on a usage error.\n";
}
