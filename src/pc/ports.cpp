#include "pc/ports.h"

namespace pc {

uint8_t Ports::in(uint16_t port) {
    if (port != 0x3DA) {
        ++other_reads;
        return 0xFF;
    }
    ++status_reads;
    if (!interrupts_enabled) ++status_reads_with_interrupts_off;
    // Bit 0 alternates on every read, so both halves of a retrace wait end after one read.
    ++retrace_phase_;
    return uint8_t(retrace_phase_ & 1);
}

void Ports::disable_interrupts() {
    ++cli_count;
    interrupts_enabled = false;
}

void Ports::enable_interrupts() {
    ++sti_count;
    interrupts_enabled = true;
}

} // namespace pc
