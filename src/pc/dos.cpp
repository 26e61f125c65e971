#include "pc/dos.h"

#include "pc/machine.h"

namespace pc {

void Dos::attach_drive(char letter, const std::string& host_directory) {
    drives_[letter] = host_directory;
}

void Dos::detach_drive(char letter) {
    drives_.erase(letter);
}

void Dos::interrupt(Machine&, Registers& r) {
    // Not built yet: every function fails with "invalid function".
    r.ax = 1;
    r.flags |= CarryFlag;
}

} // namespace pc
