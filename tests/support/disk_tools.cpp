/*
 * Runs shell commands for building diskette images and patches FAT12 entries directly in an
 * image's bytes.
 */
#include "support/disk_tools.h"

#include <cstddef>
#include <cstdlib>

bool run_disk_tools(const std::filesystem::path& directory, const std::string& command) {
    std::string full = "cd '" + directory.string() + "' && export MTOOLS_SKIP_CHECK=1 TZ=UTC && (" +
                       command + ") >/dev/null 2>&1";
    return std::system(full.c_str()) == 0;
}

void set_fat12(uint8_t* image, uint16_t cluster, uint16_t value) {
    for (size_t fat : {512u, 512u + 9 * 512u}) {
        uint8_t* p = image + fat + cluster * 3 / 2;
        // Two 12-bit entries share three bytes: cluster 3 starts at byte 4, whose low nibble
        // belongs to cluster 2 and is kept.
        if (cluster & 1) {
            p[0] = uint8_t((p[0] & 0x0F) | (value << 4));
            p[1] = uint8_t(value >> 4);
        } else {
            p[0] = uint8_t(value);
            p[1] = uint8_t((p[1] & 0xF0) | (value >> 8));
        }
    }
}
