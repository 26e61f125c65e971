#pragma once
// The CRC-16 that every member header carries over the member's unpacked bytes
// (reflected polynomial 0xA001, initial value 0, no final XOR).

#include <cstdint>

// Entry i is the CRC of the single byte i; fixed data, never computed at run time.
extern const uint16_t Crc16Table[256];

// Runs the CRC over count bytes (0 allowed) from the running value crc and returns the new
// running value. Keeps no state of its own, so chunked calls give the same result as one.
uint16_t crc16_update(const uint8_t* bytes, uint16_t count, uint16_t crc);
