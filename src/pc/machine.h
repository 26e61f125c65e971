// The emulated PC that the installer runs on: 1 MiB of real-mode memory, DOS over the host
// file system, the BIOS video and keyboard services, the ports, and a presenter that shows
// the text screen and delivers the keys.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/bios_keyboard.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "pc/heap.h"
#include "pc/memory_map.h"
#include "pc/ports.h"
#include "pc/presenter.h"
#include "pc/registers.h"

namespace pc {

struct MachineOptions {
    uint32_t heap_bytes = HeapMaxBytes;
    uint8_t video_mode = 3; // 3 colour, 7 monochrome
    std::unique_ptr<Presenter> presenter;
};

class Machine {
  public:
    explicit Machine(MachineOptions options);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    uint8_t* memory() { return memory_.get(); }
    const uint8_t* memory() const { return memory_.get(); }
    uint8_t* at(uint16_t segment, uint16_t offset) {
        return memory_.get() + linear(segment, offset);
    }
    const uint8_t* at(uint16_t segment, uint16_t offset) const {
        return memory_.get() + linear(segment, offset);
    }
    // Whether [p, p + length) lies inside PC memory.
    bool contains(const void* p, uint32_t length = 1) const;
    uint32_t linear_of(const void* p) const;

    // Issues software interrupt `number` with the registers given; answers are left in them.
    void interrupt(uint8_t number, Registers& r);

    // A console line for standard output (text without its line end).
    void console(std::string_view text);
    // A line for standard error (text without its line end).
    void error_line(std::string_view text);
    // The program ends: the files it left half-written are removed (pc/cleanup.h) and the
    // presenter gives the terminal back. Safe to call twice; the destructor calls it.
    void shutdown();

    Presenter& presenter() { return *presenter_; }

    // The text screen as the program left it: cell (row, column) of the current mode's buffer.
    uint16_t cell(int row, int column) const;

    Heap heap;
    Ports ports;
    Dos dos;
    BiosVideo video;
    BiosKeyboard keyboard;

  private:
    struct FreeMemory {
        void operator()(uint8_t* p) const;
    };
    // From calloc: fresh zero pages that take no resident memory until they are used.
    std::unique_ptr<uint8_t[], FreeMemory> memory_;
    std::unique_ptr<Presenter> presenter_;
    bool shut_down_ = false;
};

// The one machine of the process. install_machine replaces it (tests boot a fresh one per
// test); machine() aborts when none has been installed.
Machine& machine();
bool machine_installed();
void install_machine(std::unique_ptr<Machine> machine);
void remove_machine();

} // namespace pc
