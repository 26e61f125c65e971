/*
 * Passes console lines to the machine, ordinary and error text apart.
 */
#include "platform/console.h"

#include "pc/machine.h"

void console_line(const char* text) {
    pc::machine().console(text);
}

void console_error_line(const char* text) {
    pc::machine().error_line(text);
}
