/*
 * Turns BIOS keyboard calls into single key codes, and holds the idle hooks and hot key setting
 * that read_key consults.
 */
#include "platform/keyboard_services.h"

#include "platform/interrupt.h"

IdleHook IdleHooks[IdleHookCount] = {};
uint16_t HotKeyEnabled = 0;
KeyCode HotKey = KeyF1;

void reset_keyboard_services() {
    for (IdleHook& hook : IdleHooks) hook = nullptr;
    HotKeyEnabled = 0;
    HotKey = KeyF1;
}

void hot_key_handler() {}

namespace {

KeyCode key_code_of(uint16_t bios_word) {
    uint8_t character = low_byte(bios_word);
    // F1 arrives as 3B00h: its character byte is 0, so the result is 256 + 59 = 315.
    return character ? character : KeyCode(256 + high_byte(bios_word));
}

} // namespace

KeyCode read_key() {
    RegisterBlock r{};
    int slot = 0;
    for (;;) {
        r.ax = 0x0100;
        call_interrupt(0x16, &r, &r, 0);
        // Function 01h only peeks and sets the zero flag when the buffer is empty. Polling it lets
        // one hook slot run per pass, which a blocking read would prevent.
        if (r.flags & ZeroBit) {
            if (IdleHooks[slot]) IdleHooks[slot]();
            slot = (slot + 1) % IdleHookCount;
            continue;
        }
        r.ax = 0x0000;
        call_interrupt(0x16, &r, &r, 0);
        KeyCode key = key_code_of(r.ax);
        if (HotKeyEnabled && key == HotKey) {
            hot_key_handler();
            slot = (slot + 1) % IdleHookCount;
            continue;
        }
        return key;
    }
}

uint8_t key_waiting() {
    RegisterBlock r{};
    r.ax = 0x0100;
    call_interrupt(0x16, &r, &r, 0);
    return (r.flags & ZeroBit) ? 0 : 1;
}
