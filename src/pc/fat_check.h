// A check of a FAT volume's soundness, as the fuzz targets and tests ask it after every
// change: no cluster in two chains, every entry's chain free of free clusters and loops,
// every file's size within its chain, every FAT copy equal, the free count right, and (when
// asked) no lost clusters.
#pragma once
#include <string>

#include "pc/fat_volume.h"

namespace pc {

// The first fault found, in words; the empty text for a sound volume.
std::string check_volume(FatVolume& volume, bool lost_clusters_allowed = false);

} // namespace pc
