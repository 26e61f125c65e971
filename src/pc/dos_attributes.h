// The attribute bits of a DOS directory entry, as find, create and the disk's entries hold
// them.
#pragma once
#include <cstdint>

namespace pc::dos_attribute {
constexpr uint8_t ReadOnly = 0x01;
constexpr uint8_t Hidden = 0x02;
constexpr uint8_t System = 0x04;
constexpr uint8_t Volume = 0x08;
constexpr uint8_t Directory = 0x10;
constexpr uint8_t Archive = 0x20;
// A long-name part on a disk: read-only, hidden, system and volume at once.
constexpr uint8_t LongName = 0x0F;
} // namespace pc::dos_attribute
