// Port input and the processor's interrupt flag.
#pragma once
#include <cstdint>

constexpr uint16_t CgaStatusPort = 0x3DA; // bit 0: a display retrace is in progress

uint8_t port_in(uint16_t port);
void disable_interrupts();
void enable_interrupts();
