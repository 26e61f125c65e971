#include "platform/console.h"

#include "pc/machine.h"

void console_line(const char* text) {
    pc::machine().console(text);
}
