/*
 * Forwards port reads and interrupt flag changes to the machine's port object.
 */
#include "platform/ports.h"

#include "pc/machine.h"

uint8_t port_in(uint16_t port) {
    return pc::machine().ports.in(port);
}
void disable_interrupts() {
    pc::machine().ports.disable_interrupts();
}
void enable_interrupts() {
    pc::machine().ports.enable_interrupts();
}
