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
    if (!colon || std::string(wanted, colon) != name) return;
    int fd = open(colon + 1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    for (;;) pause();
}
#else
void test_pause_point(const char*) {}
#endif

} // namespace pc
