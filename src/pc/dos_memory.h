// How the DOS functions reach their arguments in the machine's memory and give their answer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

class Machine;
struct Registers;

// The longest name or pattern DOS reads at DS:DX, its NUL included; a longer one (or one
// without a NUL before the end of memory) is "path not found".
constexpr uint32_t LongestDosName = 512;

// The NUL-terminated name at segment:offset, or nothing when it has no end.
std::optional<std::string> read_dos_name(const Machine& m, uint16_t segment, uint16_t offset);

// The `length` bytes from segment:offset, taken as one linear range, or null when the range
// runs past the end of memory.
uint8_t* memory_range(Machine& m, uint16_t segment, uint16_t offset, uint32_t length);

// The carry flag clear (and AX left to the caller), or set with the DOS error code in AX.
void succeed(Registers& r);
void fail(Registers& r, uint16_t error);

} // namespace pc
