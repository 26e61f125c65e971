/*
 * Splits a text attribute byte into ink, background and blink, then styles it by colour depth:
 * monochrome turns colour pairs into video attributes, while the two colour depths translate
 * through a table and differ only in showing a bright foreground.
 */
#include "pc/terminal_colours.h"

namespace pc {

namespace {

// The PC's colour order (blue before red) in the terminal's order (red before blue).
constexpr uint8_t TerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

CellStyle style_for(uint8_t attribute, ColourDepth depth) {
    CellStyle style;
    uint8_t foreground = attribute & 0x0F;
    uint8_t background = (attribute >> 4) & 0x07;
    style.blink = (attribute & 0x80) != 0;
    if (depth == ColourDepth::Monochrome) {
        uint8_t ink = foreground & 7;
        style.bold = (foreground & 8) != 0;
        // Tested first, so 00h is hidden and not reverse.
        if (ink == background) {
            style.hidden = true;
        } else if (ink == 0) {
            style.reverse = true;
        } else if (ink == 1 && background == 0) {
            style.underline = true;
        }
        return style;
    }
    style.background = TerminalColour[background];
    style.foreground = TerminalColour[foreground & 7];
    if (foreground & 8) {
        // 0Ch has low bits 4, mapped to 1, so it becomes 9.
        if (depth == ColourDepth::Sixteen)
            style.foreground = uint8_t(style.foreground + 8);
        else
            style.bold = true;
    }
    return style;
}

} // namespace pc
