// I/O ports and the interrupt flag, counted so that tests can check the direct video path's
// timing discipline.
#pragma once
#include <cstdint>

namespace pc {

class Ports {
  public:
    uint8_t in(uint16_t port);
    void disable_interrupts();
    void enable_interrupts();

    bool interrupts_enabled = true;
    // Counts since the last reset_counts().
    uint64_t status_reads = 0; // reads of port 3DAh
    uint64_t other_reads = 0;
    uint64_t cli_count = 0, sti_count = 0;
    // Status reads made while interrupts were disabled.
    uint64_t status_reads_with_interrupts_off = 0;
    void reset_counts() {
        status_reads = other_reads = cli_count = sti_count = status_reads_with_interrupts_off = 0;
    }

  private:
    uint32_t retrace_phase_ = 0;
};

} // namespace pc
