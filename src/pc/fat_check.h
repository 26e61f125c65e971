// A check of a FAT volume's soundness, as the fuzz targets and tests ask it after every
// change: no cluster in two chains, every entry's chain free of free clusters and loops,
// every file's size within its chain, every FAT copy equal, the free count right (the FSInfo
// sector's too), and no lost clusters.
#pragma once
#include <string>

#include "pc/fat_volume.h"

namespace pc {

// The first fault found, in words; the empty text for a sound volume. After a run that was
// stopped in the middle of a change (`stopped`), lost clusters are allowed, the FAT copies
// may differ (the first one is the newer), and the free count is not compared.
std::string check_volume(FatVolume& volume, bool stopped = false);

} // namespace pc
