// Numbers only the host can give: the process's id and unpredictable bits, for names that
// another process must neither meet by chance nor foresee (temporary files).
#pragma once
#include <cstdint>

namespace pc {

uint32_t host_process_id();
// 32 bits from the kernel's random source (getrandom; the clock's nanoseconds mixed with the
// process id where that fails).
uint32_t host_random_bits();

} // namespace pc
