#include "pc/test_hooks.h"

#if defined(KIV_TEST_HOOKS)
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#endif

namespace pc {

#if defined(KIV_TEST_HOOKS)
void test_pause_point(const char* name) {
    const char* wanted = std::getenv("KIV_TEST_PAUSE");
    if (!wanted) return;
    const char* colon = std::strchr(wanted, ':');
    // Held the first time only: a test acts once, then the run goes its way.
    static bool held = false;
    if (!colon || std::string(wanted, colon) != name || held) return;
    held = true;
    int fd = open(colon + 1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    close(fd);
    while (access(colon + 1, F_OK) == 0) usleep(1000);
}
#else
void test_pause_point(const char*) {}
#endif

} // namespace pc
