#include "support/disk_tools.h"

#include <cstdlib>

bool run_disk_tools(const std::filesystem::path& directory, const std::string& command) {
    std::string full = "cd '" + directory.string() + "' && export MTOOLS_SKIP_CHECK=1 TZ=UTC && (" +
                       command + ") >/dev/null 2>&1";
    return std::system(full.c_str()) == 0;
}
