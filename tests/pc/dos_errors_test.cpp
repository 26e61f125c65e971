// The host's errors as DOS answers them: the table of dos_error_from_errno, and the create
// calls, where a missing file is the point and a missing directory is "path not found".
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "dos_calls.h"
#include "pc/dos_errors.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

TEST(DosErrors, HostErrorsTurnIntoTheirDosCodes) {
    struct Case {
        int host;
        bool in_last_component;
        uint16_t dos;
    };
    const Case cases[] = {
        {ENOENT, true, pc::dos_error::FileNotFound},
        {ENOENT, false, pc::dos_error::PathNotFound},
        {ENOTDIR, true, pc::dos_error::PathNotFound},
        {ELOOP, true, pc::dos_error::PathNotFound},
        {ENAMETOOLONG, true, pc::dos_error::PathNotFound},
        {EMFILE, true, pc::dos_error::TooManyOpenFiles},
        {ENFILE, true, pc::dos_error::TooManyOpenFiles},
        {EBADF, true, pc::dos_error::InvalidHandle},
        {EXDEV, true, pc::dos_error::NotSameDevice},
        {EACCES, true, pc::dos_error::AccessDenied},
        {EISDIR, true, pc::dos_error::AccessDenied},
        {EROFS, true, pc::dos_error::AccessDenied},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::dos_error_from_errno(c.host, c.in_last_component), c.dos)
            << "errno " << c.host << (c.in_last_component ? " in the last component" : "");
}

// Creating in a directory that is not there answers 3 (path not found) from both create
// calls, never 2: the file's own absence is what creating is for.
TEST(DosErrors, CreatingInAMissingDirectoryIsPathNotFound) {
    boot_headless();
    TempDir dir(true);
    fs::create_directory(dir.path() / "kiv");
    for (uint8_t ah : {0x3C, 0x5B}) {
        for (const char* name : {"GONE\\NEW.FNT", "KIV\\GONE\\NEW.FNT"}) {
            pc::Registers r = with_name(ah, 0, name);
            EXPECT_TRUE(carry(r)) << name;
            EXPECT_EQ(r.ax, pc::dos_error::PathNotFound) << std::hex << int(ah) << "h " << name;
        }
    }
}

} // namespace
