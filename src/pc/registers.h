// The register words that cross an interrupt, in the order the installer's RegisterBlock
// keeps them. The machine reads its arguments from here and leaves its answers here.
#pragma once
#include <cstdint>

namespace pc {

struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t cs = 0, ss = 0, ds = 0, es = 0;
    uint16_t si = 0, di = 0;
    uint16_t flags = 0;

    uint8_t al() const { return ax & 0xFF; }
    uint8_t ah() const { return ax >> 8; }
    uint8_t bl() const { return bx & 0xFF; }
    uint8_t bh() const { return bx >> 8; }
    uint8_t cl() const { return cx & 0xFF; }
    uint8_t ch() const { return cx >> 8; }
    uint8_t dl() const { return dx & 0xFF; }
    uint8_t dh() const { return dx >> 8; }
    void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
    void set_ah(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
    void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
    void set_bh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
    void set_cl(uint8_t v) { cx = (cx & 0xFF00) | v; }
    void set_ch(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
    void set_dl(uint8_t v) { dx = (dx & 0xFF00) | v; }
    void set_dh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
};

constexpr uint16_t CarryFlag = 0x0001;
constexpr uint16_t ZeroFlag = 0x0040;
constexpr uint16_t InterruptFlag = 0x0200;

} // namespace pc
