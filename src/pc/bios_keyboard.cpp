#include "pc/bios_keyboard.h"

#include "pc/machine.h"

namespace pc {

void BiosKeyboard::push(uint16_t word) {
    if (buffer_.size() < Capacity)
        buffer_.push_back(word); // a full buffer drops the key, as the BIOS does
}

void BiosKeyboard::interrupt(Machine& m, Registers& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        ++reads;
        m.presenter().present(m);
        m.presenter().collect_keys(m, 0);
        while (buffer_.empty()) {
            // "No more can come" after the last scripted key was handed over is no reason
            // to fail: only an empty buffer with nothing to come is.
            bool more_can_come = m.presenter().collect_keys(m, IdleWaitMs);
            if (buffer_.empty() && !more_can_come) throw NoMoreKeys();
        }
        r.ax = buffer_.front();
        buffer_.pop_front();
        empty_polls_ = 0;
        break;
    case 0x01:
    case 0x11: {
        ++polls;
        m.presenter().present(m);
        bool more_can_come = m.presenter().collect_keys(m, 0);
        if (buffer_.empty() && empty_polls_ >= PollsBeforeIdle) {
            // Polled again and again with nothing else done in between: the program is
            // idling at a prompt, so wait on the presenter a little instead of spinning.
            more_can_come = m.presenter().collect_keys(m, IdleWaitMs);
        }
        if (buffer_.empty()) {
            if (!more_can_come && empty_polls_ >= PollsBeforeIdle) throw NoMoreKeys();
            ++empty_polls_;
            r.flags |= ZeroFlag;
        } else {
            empty_polls_ = 0;
            r.flags &= ~ZeroFlag;
            r.ax = buffer_.front();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace pc
