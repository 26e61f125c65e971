// The command table: names and aliases, which command takes which option, and the usage and
// help made from the rows.
#include <gtest/gtest.h>

#include "kivpak/command_table.h"

namespace {

// Checks the command table against fixed expectations and its generated text against its own rows,
// so a new row is covered by the text checks without a change here. The lookup by long name serves
// the table of commands and options; it throws for an unknown name, so a misspelt case fails
// instead of passing unnoticed.
const OptionDesc& option(const char* long_name) {
    for (const OptionDesc& o : Options)
        if (o.long_name && std::string(o.long_name) == long_name) return o;
    throw std::runtime_error(long_name);
}

TEST(CommandTable, CommandsAreFoundByNameAndAlias) {
    const std::pair<const char*, const char*> cases[] = {
        {"list", "list"}, {"l", "list"},   {"test", "test"},       {"t", "test"},
        {"x", "extract"}, {"c", "create"}, {"extract", "extract"},
    };
    for (const auto& [word, name] : cases) {
        const CommandDesc* command = find_command(word);
        // Has to stop the test on null, as the next line reads through the pointer.
        ASSERT_NE(command, nullptr) << word;
        EXPECT_STREQ(command->name, name);
    }
    // Lookup is by exact word: upper case, near misses, the empty word and options all find
    // nothing.
    for (const char* word : {"", "L", "lst", "frobnicate", "-", "--help"})
        EXPECT_EQ(find_command(word), nullptr) << word;
}

TEST(CommandTable, EachCommandTakesTheOptionsItsUsageNames) {
    const struct {
        const char* command;
        const char* option;
        bool taken;
    } cases[] = {
        {"list", "json", true},
        {"list", "names", true},
        {"list", "exclude", true},
        {"list", "force", false},
        {"test", "quiet", true},
        {"test", "verbose", false},
        {"extract", "keep-old-files", true},
        {"extract", "directory", true},
        {"extract", "stdout", true},
        {"extract", "json", false},
        {"create", "describe", true},
        {"create", "exclude", false},
        {"create", "help", true},
        {"test", "version", true},
    };
    // find_command is dereferenced unchecked, which relies on the four command names used here
    // being in the table.
    for (const auto& c : cases)
        EXPECT_EQ(command_takes(*find_command(c.command), option(c.option)), c.taken)
            << c.command << " --" << c.option;
}

TEST(CommandTable, UsageAndHelpComeFromTheRows) {
    std::string usage = usage_text(), help = help_text();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.rfind(usage, 0), 0u) << "the help starts with the usage";
    for (const CommandDesc& command : Commands) {
        // The trailing newline makes the match cover the line to its end, so extra text after the
        // operands would fail.
        std::string line = std::string("kivpak ") + command.name + " " + command.options + " " +
                           command.operands + "\n";
        EXPECT_NE(usage.find(line), std::string::npos) << line;
        EXPECT_NE(help.find(std::string("  ") + command.name + ", " + command.alias + " "),
                  std::string::npos)
            << command.name;
    }
    for (const OptionDesc& o : Options) {
        // Either spelling may be absent, so each is looked for only where the row has it.
        if (o.long_name) {
            EXPECT_NE(help.find(std::string("--") + o.long_name), std::string::npos);
        }
        if (o.short_name) {
            EXPECT_NE(help.find(std::string("  -") + o.short_name), std::string::npos);
        }
    }
    // Past the usage, whose lines are the ones the documents give, every line fits 80 columns.
    for (size_t at = usage.size(), end; at < help.size(); at = end + 1) {
        // The walk relies on the help ending in a newline, which brings at to help.size(). The
        // length leaves the newline out, so 79 characters is the most a line may have.
        end = help.find('\n', at);
        EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
}

} // namespace
