// The diskette image reader on arbitrary bytes: the bytes are the image. Every directory
// is listed and every file read through, a few levels deep, as a DOS program walking the
// disk would; whatever the bytes say, each answer is data or a DOS error, in bounds and in
// finite time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/fat_volume.h"
#include "volume_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0; // beyond any diskette
    pc::FatVolume image(std::vector<uint8_t>(data, data + size));
    volume_walk::listings = 0;
    volume_walk::walk(image, nullptr, 0);
    return 0;
}
