// A file's cluster chain on a diskette image, read through DOS, at the edges of the disk:
// the last cluster the disk has is part of it, the first one past it is not, even where the
// image file goes on beyond the volume (so the bytes would be there to read).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_calls.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

using namespace dos_calls;

namespace {

uint16_t word_at(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

TEST(DosImageChain, TheLastClusterIsOnTheDiskAndTheNextIsNot) {
    TempDir dir(true);
    dir.write_file("lfonts.pak", std::string(6000, 'f')); // 12 clusters of one sector
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C --invariant fonts.img 1440 && "
                                           "mcopy -i fonts.img lfonts.pak ::LFONTS.PAK"));
    const std::string sound = read_host_file(dir.path() / "fonts.img");
    // The disk's clusters, from its parameter block: 2 to clusters + 1.
    const size_t data_sectors = word_at(sound, 19) - (1 + 2 * 9 + 14);
    const uint16_t clusters = uint16_t(data_sectors / uint8_t(sound[13]));
    // The file is the root's first entry.
    const size_t root = 512 * (1 + 2 * 9);
    ASSERT_EQ(sound.substr(root, 11), "LFONTS  PAK");
    const uint16_t first = word_at(sound, root + 26);

    struct Case {
        const char* label;
        uint16_t sixth_cluster_to; // where the chain goes after its sixth cluster
        int read;                  // what reading the whole file answers
    };
    const Case cases[] = {
        {"the disk's last cluster, free: the chain breaks there", uint16_t(clusters + 1), -30},
        {"the first cluster past the disk", uint16_t(clusters + 2), -27},
        {"far past the disk", 0xF00, -27},
    };
    boot_headless();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string image = sound;
        set_fat12(reinterpret_cast<uint8_t*>(image.data()), uint16_t(first + 5),
                  c.sixth_cluster_to);
        // The image file goes on past the volume: bytes past the last cluster are there.
        image += std::string(16 * 512, 'x');
        dir.write_file("damaged.img", image);
        ASSERT_EQ(pc::machine().dos.map_drive('A', (dir.path() / "damaged.img").string()), "");
        int handle = open_file("A:\\LFONTS.PAK", 0);
        ASSERT_GE(handle, 0);
        std::string start;
        EXPECT_EQ(read_file(handle, 6 * 512, &start), 6 * 512) << "the six clusters before";
        EXPECT_EQ(start, std::string(6 * 512, 'f'));
        EXPECT_EQ(read_file(handle, 6000), c.read);
        close_file(handle);
    }
}

} // namespace
