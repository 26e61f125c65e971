// DOSBox's [autoexec] mount lines as drives.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dosbox_conf.h"
#include "pc/drive_paths.h"

namespace pc {

namespace {

// Only the ASCII letters change, whatever the locale, so the bytes of a UTF-8 name pass through
// untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The result is a view into the caller's text, not a copy. Dropping "\r" as well lets files with
// CR LF line ends read like those with LF alone.
std::string_view trimmed(std::string_view text) {
    size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The words of a command line as DOSBox splits them: blanks between words, double quotes
// around a word that holds blanks (the quotes themselves are not part of it).
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // `any` tells an empty quoted word from no word at all: "" in quotes sets it without adding a
    // character and so still counts as a word, while a run of blanks adds none.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank after it to end it. A quote left open simply runs to the end of
    // the line.
    if (any) words.push_back(word);
    return words;
}

// "c" or "C:" as a letter; 0 for anything else.
char letter_of(const std::string& word) {
    if (word.size() < 1 || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return 0;
    char c = word[0];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c : 0;
}

// One line taken apart, with nothing judged yet: Reader::take decides what can be mapped. The type
// and file system are kept in lower case, the positional words as written.
struct Command {
    std::string name; // "mount" or "imgmount"; empty for any other line
    std::vector<std::string> positional;
    std::string type, filesystem;
    bool read_only = false, unmount = false;
};

// Options that take the next word as their value, and options that stand alone; any other
// word beginning with '-' is passed over too, since DOSBox versions differ in their options.
const char* const OptionsWithValue[] = {"-t",          "-fs",    "-size", "-label",
                                        "-freesize",   "-usecd", "-ide",  "-chs",
                                        "-reservecyl", "-el",    "-o"};

// Reduces the first word to a bare command name, then sorts the rest into options and positional
// words. The name is stripped from the outside in: "@Z:\MOUNT.COM" becomes "z:\mount.com", then
// "z:\mount", then "mount". A line with any other command returns with `name` empty, which take()
// passes over.
Command command_of(std::string_view line) {
    Command command;
    std::vector<std::string> words = words_of(line);
    if (words.empty()) return command;
    std::string name = lower(words[0]);
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".com") == 0)
        name.resize(name.size() - 4);
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1); // z:\mount
    if (name != "mount" && name != "imgmount") return command;
    command.name = name;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string option = lower(words[i]);
        if (option.size() < 2 || option[0] != '-') {
            // The word goes in as written, not in its lower case form, since case matters in host
            // paths. A lone "-" lands here too.
            command.positional.push_back(words[i]);
            continue;
        }
        if (option == "-ro") {
            command.read_only = true;
            continue;
        }
        if (option == "-u") {
            command.unmount = true;
            continue;
        }
        bool with_value = false;
        for (const char* known : OptionsWithValue) with_value |= option == known;
        // An option that is not in the table leaves the next word alone, so that word is read as
        // an option or positional word of its own. A known one at the end of the line has no value
        // to take.
        if (!with_value || i + 1 >= words.size()) continue;
        // Stepping over the value keeps it out of the positional words even when it is not used:
        // in "c /dos -size 512", the 512 must not count as a second path.
        std::string value = lower(words[++i]);
        if (option == "-t") command.type = value;
        if (option == "-fs") command.filesystem = value;
    }
    return command;
}

// The state carried from one line to the next: the drives mounted so far and the directories that
// later paths may refer to. `places` is only a reference and must outlive the reader.
struct Reader {
    const ConfPlaces& places;
    ConfReading reading;
    // The host directory of each letter that a `mount` line made, for image paths on it.
    std::string directory_of[26];

    void note(int line, std::string_view text, const std::string& why) {
        reading.notes.push_back("line " + std::to_string(line) + ": " + std::string(text) + ": " +
                                why);
    }

    // The host path of a path written in the file; empty with `why` set when there is none.
    std::string host_path(const std::string& written, std::string& why) {
        // A drive letter needs a separator after its colon to count here. With C mounted on
        // /home/ann/dos, "c:\disks\fonts.img" gives /home/ann/dos/disks/fonts.img.
        if (written.size() >= 3 && letter_of(written.substr(0, 2)) && written[1] == ':' &&
            (written[2] == '\\' || written[2] == '/')) {
            char drive = letter_of(written.substr(0, 1));
            // letter_of has accepted the letter and made it upper case, so the index stays within
            // 0 to 25.
            const std::string& root = directory_of[drive - 'A'];
            if (root.empty()) {
                why = std::string("drive ") + drive + ": is no directory mounted before this line";
                return "";
            }
            std::string rest = written.substr(3);
            for (char& c : rest)
                if (c == '\\') c = '/';
            return root + (root.back() == '/' ? "" : "/") + rest;
        }
        if (written == "~" || written.rfind("~/", 0) == 0) {
            if (places.home.empty()) {
                why = "the home directory is not known";
                return "";
            }
            // Cutting only the "~" keeps the slash: "~/dos" with the home /home/ann gives
            // /home/ann/dos.
            return places.home + written.substr(1);
        }
        if (!written.empty() && written[0] == '~') {
            // Getting the same text back is the sign of an unknown user; a missing home_of_user is
            // made to look the same, so one test covers both.
            std::string expanded = places.home_of_user ? places.home_of_user(written) : written;
            if (expanded == written) {
                why = "no such user's home directory";
                return "";
            }
            return expanded;
        }
        if (!written.empty() && written[0] == '/') return written;
        std::string base = places.start_directory;
        if (written == ".") return base;
        // An empty start directory gets no slash, which would turn a relative path into one from
        // the host's root.
        return base + (base.empty() || base.back() == '/' ? "" : "/") + written;
    }

    // Applies one line to the state. The checks run from the form of the command to its path, and
    // the first that fails leaves a note and returns before anything is recorded, so a refused
    // line cannot disturb the drives already read.
    void take(int line, std::string_view text) {
        Command command = command_of(text);
        if (command.name.empty()) return;
        bool image = command.name == "imgmount";
        if (command.positional.empty()) return; // lists the mounts: nothing to map
        if (command.unmount) {
            char letter = letter_of(command.positional[0]);
            if (!letter) return note(line, text, "not a drive letter");
            // Both records of the letter go: it can then be mounted again by a later line, and
            // image paths through it are refused until it is. Unmounting a letter that was not
            // mounted changes nothing.
            std::erase_if(reading.drives, [&](const ConfDrive& d) { return d.letter == letter; });
            directory_of[letter - 'A'].clear();
            return;
        }
        const std::string& drive = command.positional[0];
        // Tested before letter_of, which would also refuse a digit but with a reason that says
        // less.
        if (image && drive.size() == 1 && drive[0] >= '0' && drive[0] <= '9')
            return note(line, text, "a drive number attaches a disk without a drive letter");
        char letter = letter_of(drive);
        if (!letter) return note(line, text, "'" + drive + "' is not a drive letter");
        if (command.type == "cdrom" || command.type == "iso" || command.filesystem == "iso")
            return note(line, text, "CD-ROM drives and images are not read");
        if (command.type == "overlay") return note(line, text, "overlay drives are not read");
        if (command.filesystem == "none")
            return note(line, text, "-fs none attaches a disk without a drive letter");
        if (!command.type.empty() && command.type != "dir" && command.type != "floppy" &&
            command.type != "hdd")
            return note(line, text, "-t " + command.type + " is not a type that is read");
        if (command.positional.size() < 2) return note(line, text, "no path is given");
        if (!image && command.positional.size() > 2)
            return note(line, text, "more than one path is given (a path with blanks is quoted)");
        // The earlier mount stands and the later line is refused, which keeps one drive per
        // letter. Only an unmount in between frees the letter.
        for (const ConfDrive& earlier : reading.drives)
            if (earlier.letter == letter)
                return note(line, text,
                            std::string("drive ") + letter + ": is mounted already (line " +
                                std::to_string(earlier.line) + ")");
        std::string why;
        std::string path = host_path(command.positional[1], why);
        if (path.empty()) return note(line, text, why);
        // Unlike the notes above, this one does not return: the first image is still mapped below.
        if (image && command.positional.size() > 2)
            note(line, text, "only the first image is mapped; the others, to swap in, are not");
        reading.drives.push_back({letter, path, command.read_only, line});
        // An image has no host directory behind it, so its letter stays empty here and a later
        // path on that drive is refused.
        if (!image) directory_of[letter - 'A'] = path;
    }
};

} // namespace

// Cuts the text into lines and hands those of [autoexec] to one Reader in file order, since a line
// may depend on the mounts and unmounts before it.
ConfReading read_dosbox_conf(std::string_view text, const ConfPlaces& places) {
    Reader reader{places, {}, {}};
    bool in_autoexec = false;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank lines and comments are skipped, so the numbers in notes match the
        // file.
        ++number;
        if (line.empty() || line[0] == '#' || line[0] == '%') continue; // comments, as DOSBox
        if (line[0] == '[') {
            // Any other section header ends the section, and a second [autoexec] resumes it with
            // the same state. Text after the closing bracket is ignored.
            in_autoexec = lower(line).rfind("[autoexec]", 0) == 0;
            continue;
        }
        if (in_autoexec) reader.take(number, line);
    }
    return reader.reading;
}

// The notes of the reading come first, then those of the mapping in drive order. A drive that
// fails does not stop the ones after it.
std::vector<std::string> map_conf_drives(Dos& dos, const ConfReading& reading,
                                         std::string_view taken) {
    std::vector<std::string> notes = reading.notes;
    for (const ConfDrive& drive : reading.drives) {
        // The comparison is exact and the letters of the reading are upper case, so `taken` must
        // hold upper case letters.
        if (taken.find(drive.letter) != std::string_view::npos) continue; // --drive wins
        std::string where =
            "line " + std::to_string(drive.line) + ": " + drive.letter + ":=" + drive.path + ": ";
        // As a --drive value: "PATH,ro", or "PATH," which is the path as written whatever
        // it ends in.
        std::string notice;
        std::string why =
            dos.map_drive(drive.letter, drive.path + (drive.read_only ? ",ro" : ","), &notice);
        if (!why.empty()) notes.push_back(where + why);
        if (!notice.empty()) notes.push_back("line " + std::to_string(drive.line) + ": " + notice);
    }
    return notes;
}

ConfReading read_dosbox_conf_file(const std::string& file, std::string& failure) {
    failure.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        failure = std::strerror(errno);
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        failure = std::strerror(errno);
        return {};
    }
    ConfPlaces places;
    places.home = home_directory();
    places.home_of_user = [](const std::string& tilde_path) { return expand_tilde(tilde_path); };
    // With a null buffer getcwd allocates the result itself, hence the free below, which also
    // accepts the null of a failure.
    char* here = getcwd(nullptr, 0);
    places.start_directory = here ? here : ".";
    std::free(here);
    return read_dosbox_conf(text.str(), places);
}

} // namespace pc
