/*
 * Joins memory, heap, interrupt services and presenter into one PC and owns them until it is
 * destroyed. Construction sets the video mode last, once memory and heap are ready. interrupt
 * passes the registers to the service for its number and leaves them untouched for a number it
 * does not list. The process reaches its single instance through machine(), so install_machine
 * must come first.
 */
#include "pc/machine.h"

#include "pc/host_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/cleanup.h"

namespace pc {

void Machine::FreeMemory::operator()(uint8_t* p) const {
    std::free(p);
}

Machine::Machine(MachineOptions options)
    : memory_(static_cast<uint8_t*>(std::calloc(MemorySize, 1))),
      presenter_(std::move(options.presenter)) {
    if (!memory_) throw std::bad_alloc();
    heap.reset(HeapFirstSegment, options.heap_bytes);
    video.set_mode(*this, options.video_mode);
}

Machine::~Machine() {
    shutdown();
}

bool Machine::contains(const void* p, uint32_t length) const {
    auto address = reinterpret_cast<uintptr_t>(p);
    auto base = reinterpret_cast<uintptr_t>(memory_.get());
    // Subtracting instead of adding keeps a huge length from wrapping round: at offset FFFFFh
    // length 1 fits and length 2 does not.
    return address >= base && address - base <= MemorySize &&
           length <= MemorySize - (address - base);
}

uint32_t Machine::linear_of(const void* p) const {
    // Means something only for a pointer that contains() accepts.
    return uint32_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(memory_.get()));
}

void Machine::interrupt(uint8_t number, Registers& r) {
    if (number != 0x16) keyboard.note_other_activity();
    switch (number) {
    case 0x10:
        video.interrupt(*this, r);
        break;
    case 0x16:
        keyboard.interrupt(*this, r);
        break;
    case 0x21:
        if (presenter_) presenter_->busy(*this);
        dos.interrupt(*this, r);
        break;
    default:
        break; // nothing else is installed
    }
}

void Machine::console(std::string_view text) {
    if (presenter_) presenter_->console(text);
}

void Machine::error_line(std::string_view text) {
    // The lines for standard error carry host text (paths, typed names): never a control.
    if (presenter_) presenter_->error_line(printable_host(text));
}

void Machine::shutdown() {
    if (shut_down_) return;
    // Set before the work, so the destructor's call after an explicit shutdown does nothing.
    shut_down_ = true;
    // What the run left half-written goes first, then the terminal is given back.
    remove_scratch_files();
    if (presenter_) presenter_->shutdown();
}

uint16_t Machine::cell(int row, int column) const {
    // Each cell takes two bytes, so row 1, column 2 is at offset (80 + 2) * 2 = 164.
    const uint8_t* p = at(video.text_segment(*this), uint16_t((row * TextColumns + column) * 2));
    return uint16_t(p[0] | (p[1] << 8));
}

namespace {
std::unique_ptr<Machine> the_machine;
}

Machine& machine() {
    if (!the_machine) {
        std::fputs("internal error: no machine installed\n", stderr);
        std::abort();
    }
    return *the_machine;
}

bool machine_installed() {
    return bool(the_machine);
}

void install_machine(std::unique_ptr<Machine> machine) {
    // Destroys any previous machine, whose shutdown therefore runs after the new one has been
    // constructed.
    the_machine = std::move(machine);
}

void remove_machine() {
    the_machine.reset();
}

} // namespace pc
