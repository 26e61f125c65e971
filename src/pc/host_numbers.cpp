/*
 * Asks the system for the process id and for 32 random bits without blocking, falling back to
 * scrambled clock nanoseconds when getrandom falls short.
 */
#include "pc/host_numbers.h"

#include <ctime>
#include <sys/random.h>
#include <unistd.h>

namespace pc {

uint32_t host_process_id() {
    return uint32_t(getpid());
}

uint32_t host_random_bits() {
    uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_nsec) * 2654435761u ^ host_process_id();
}

} // namespace pc
