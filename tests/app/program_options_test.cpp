// The words kivfont takes for itself (--help, --version, --drive X:=PATH) and the words it
// leaves to the installer, in their order.
#include <gtest/gtest.h>

#include "app/program_options.h"

namespace {

struct Read {
    bool help, version;
    std::string drives; // "A=/x.img B=dir"
    std::string rest;   // the installer's words after word 0, blank-separated
    std::string error;
};

Read read(std::vector<std::string> words) {
    words.insert(words.begin(), "kivfont");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    ProgramOptions options = read_program_options(int(argv.size()), argv.data());
    Read result{options.help, options.version, "", "", options.error};
    for (const DriveMapping& d : options.drives)
        result.drives +=
            (result.drives.empty() ? "" : " ") + std::string(1, d.letter) + "=" + d.path;
    EXPECT_EQ(std::string(options.installer_words.at(0)), "kivfont");
    for (size_t i = 1; i < options.installer_words.size(); ++i)
        result.rest += (result.rest.empty() ? "" : " ") + std::string(options.installer_words[i]);
    return result;
}

TEST(ProgramOptions, OwnWordsAreTakenAndEveryOtherKeepsItsMeaning) {
    struct Case {
        std::vector<std::string> words;
        Read expected;
    };
    const Case cases[] = {
        {{}, {false, false, "", "", ""}},
        {{"--help"}, {true, false, "", "", ""}},
        {{"-b", "fonts", "--version"}, {false, true, "", "-b fonts", ""}},
        {{"--drive", "a:=/tmp/fonts.img", "a:\\fonts\\lfonts"},
         {false, false, "A=/tmp/fonts.img", "a:\\fonts\\lfonts", ""}},
        {{"--drive=C:=/home/ann/dos", "--drive", "d=/mnt", "-B"},
         {false, false, "C=/home/ann/dos D=/mnt", "-B", ""}},
        {{"--drive", "C:=a=b"}, {false, false, "C=a=b", "", ""}},
        // Words that only look like options are archive names, as they always were.
        {{"-help", "--helpme", "--driver", "-x"},
         {false, false, "", "-help --helpme --driver -x", ""}},
        {{"--drive"},
         {false, false, "", "",
          "--drive wants X:=PATH, a drive letter and a "
          "directory or diskette image"}},
        {{"--drive", "fonts"},
         {false, false, "", "",
          "--drive wants X:=PATH, a drive letter "
          "and a directory or diskette image"}},
        {{"--drive", "1:=/x"},
         {false, false, "", "",
          "--drive wants X:=PATH, a drive letter "
          "and a directory or diskette image"}},
        {{"--drive", "C:="},
         {false, false, "", "",
          "--drive wants X:=PATH, a drive letter and "
          "a directory or diskette image"}},
        {{"--drive", "a:=x.img", "--drive", "A=y"},
         {false, false, "A=x.img A=y", "", "drive A: is given twice"}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& w : c.words) label += w + " ";
        Read got = read(c.words);
        EXPECT_EQ(got.help, c.expected.help) << label;
        EXPECT_EQ(got.version, c.expected.version) << label;
        EXPECT_EQ(got.drives, c.expected.drives) << label;
        EXPECT_EQ(got.rest, c.expected.rest) << label;
        EXPECT_EQ(got.error, c.expected.error) << label;
    }
}

} // namespace
