// A file the program has created and not yet closed is half-written: an abnormal end
// removes it, a close keeps it.
#include <filesystem>

#include <gtest/gtest.h>

#include "dos_calls.h"
#include "pc/cleanup.h"
#include "support/test_machine.h"

using namespace dos_calls;

TEST(DosScratchFiles, CreatedFilesCountAsHalfWrittenUntilClosed) {
    boot_headless();
    TempDir dir(true);
    size_t before = pc::scratch_file_count();

    int kept = create_file("KEPT.FNT");
    int cut = create_file("CUT.FNT");
    ASSERT_GE(kept, 0);
    ASSERT_GE(cut, 0);
    EXPECT_EQ(pc::scratch_file_count(), before + 2);
    ASSERT_EQ(write_file(kept, "whole"), 5);
    ASSERT_TRUE(close_file(kept));
    EXPECT_EQ(pc::scratch_file_count(), before + 1);

    // A file merely opened is the user's own and never counts.
    int opened = open_file("KEPT.FNT", 2);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(pc::scratch_file_count(), before + 1);
    ASSERT_TRUE(close_file(opened));

    // What a fatal signal does: the open, created file goes, the closed one stays.
    ASSERT_EQ(write_file(cut, "half"), 4);
    pc::remove_scratch_files();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "KEPT.FNT"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "CUT.FNT"));
    EXPECT_EQ(pc::scratch_file_count(), 0u);
    close_file(cut);
    pc::remove_machine();
}

TEST(DosScratchFiles, AMachineThatGoesLeavesNoEntriesBehind) {
    boot_headless();
    TempDir dir(true);
    size_t before = pc::scratch_file_count();
    ASSERT_GE(create_file("OPEN.FNT"), 0);
    EXPECT_EQ(pc::scratch_file_count(), before + 1);
    pc::remove_machine();
    EXPECT_EQ(pc::scratch_file_count(), before);
}
