// Diskette images for tests, made by the real tools: mkfs.fat (dosfstools) formats, mtools'
// mmd, mcopy and mattrib fill them.
#pragma once
#include <filesystem>
#include <string>

// Runs a shell command in `directory`, with mtools' geometry check off and TZ=UTC so that
// the dates written are the files' own; false when it fails.
bool run_disk_tools(const std::filesystem::path& directory, const std::string& command);
