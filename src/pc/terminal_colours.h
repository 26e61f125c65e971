// How a text attribute byte looks on a terminal: the colours of the terminal library's
// numbering and the video attributes that stand in for what the terminal lacks.
#pragma once
#include <cstdint>

namespace pc {

enum class ColourDepth {
    Monochrome, // no colours, or the monochrome adapter's mode 7
    Eight,      // eight colours: the bright foregrounds become bold
    Sixteen,    // sixteen colours: the bright foregrounds are colours 8 to 15
};

struct CellStyle {
    // Terminal colour numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
    // 7 white; 8 to 15 their bright forms). Unused in monochrome.
    uint8_t foreground = 7, background = 0;
    bool bold = false, blink = false, underline = false, reverse = false;
    bool hidden = false; // foreground and background alike: draw a blank
};

// Bits 0 to 3 are the foreground, 4 to 6 the background and bit 7 blink, as on a colour
// adapter in blink mode. Monochrome follows the monochrome adapter: 70h reverse, 01h
// underline, bit 3 bold, 00h and 77h-like (foreground equal to background) blank.
CellStyle style_for(uint8_t attribute, ColourDepth depth);

} // namespace pc
