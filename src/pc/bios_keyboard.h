// BIOS keyboard (INT 16h): a buffer of (character, scan code) words fed by the presenter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

class Machine;
struct Registers;

class BiosKeyboard {
  public:
    // 00h waits for a key and removes it; 01h tests for one through the zero flag.
    void interrupt(Machine& machine, Registers& r);
    // A keystroke as the BIOS word: scan code in the high byte, character in the low one.
    void push(uint16_t word);
    bool empty() const { return buffer_.empty(); }
    // A full buffer takes no more keys: a presenter leaves further input where it is.
    bool full() const { return buffer_.size() >= Capacity; }
    size_t size() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }
    // Any other interrupt means the program did work between two polls: not idling.
    void note_other_activity() { empty_polls_ = 0; }

    // Empty 01h polls in a row before the machine starts to idle on the presenter, and how
    // long each idle wait lasts. A single poll stays instant.
    static constexpr int PollsBeforeIdle = 4;
    static constexpr int IdleWaitMs = 40;
    uint64_t polls = 0, reads = 0; // counts for tests

  private:
    static constexpr size_t Capacity = 64;
    std::deque<uint16_t> buffer_;
    int empty_polls_ = 0;
};

} // namespace pc
