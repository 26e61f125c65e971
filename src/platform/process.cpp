/*
 * Ends the run by exception and takes process numbers from the host.
 */
#include "platform/process.h"

#include "pc/host_numbers.h"

void exit_process(int status) {
    throw ProcessExit{status};
}

uint32_t process_id() {
    return pc::host_process_id();
}

uint32_t random_bits() {
    return pc::host_random_bits();
}
