// Thin operations over the BIOS keyboard (INT 16h) and the key codes of the system.
#pragma once
#include <cstdint>

// One keystroke: the BIOS character byte when it is not 0, otherwise 256 + the scan code.
using KeyCode = uint16_t;

enum : KeyCode {
    KeyBackspace = 8,
    KeyEnter = 13,
    KeyEsc = 27,
    KeySpace = 32,
    KeyCtrlBackspace = 127,
    KeyCtrlBreak = 256,
    KeyAltF = 289,
    KeyF1 = 315,
    KeyF10 = 324,
    KeyHome = 327,
    KeyUp = 328,
    KeyPgUp = 329,
    KeyLeft = 331,
    KeyRight = 333,
    KeyEnd = 335,
    KeyDown = 336,
    KeyPgDn = 337,
    KeyIns = 338,
    KeyDel = 339,
    KeyCtrlLeft = 371,
    KeyCtrlRight = 372,
    KeyCtrlEnd = 373,
};

using IdleHook = void (*)();
constexpr int IdleHookCount = 6;
// Routines read_key runs in turn while no key is waiting; the system installs none.
extern IdleHook IdleHooks[IdleHookCount];
extern uint16_t HotKeyEnabled;
extern KeyCode HotKey;
// No idle hooks, the hot key off and F1, as at the beginning of every run.
void reset_keyboard_services();
void hot_key_handler();

// Waits for a keystroke, removes it from the keyboard buffer and returns its KeyCode.
KeyCode read_key();
// 1 when a keystroke is waiting (it stays in the buffer), else 0. Runs no hooks.
uint8_t key_waiting();
