// Diskette images for tests, made by the real tools: mkfs.fat (dosfstools) formats, mtools'
// mmd, mcopy and mattrib fill them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

// Runs a shell command in `directory`, with mtools' geometry check off and TZ=UTC so that
// the dates written are the files' own; false when it fails.
bool run_disk_tools(const std::filesystem::path& directory, const std::string& command);

// Points FAT12 entry `cluster` at `value` in both FATs of a 1.44 MB diskette's bytes, to
// damage a chain on purpose.
void set_fat12(uint8_t* image, uint16_t cluster, uint16_t value);
