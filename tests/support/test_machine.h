// Booting a fresh emulated PC for one test, and temporary host directories.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/headless_presenter.h"
#include "pc/machine.h"

struct TestMachineOptions {
    uint32_t heap_bytes = pc::HeapMaxBytes;
    uint8_t video_mode = 3;
};

// Installs a new machine with a headless presenter, or with the one given (a headless one
// that also watches), and returns the presenter.
pc::HeadlessPresenter& boot_headless(const TestMachineOptions& options = {},
                                     std::unique_ptr<pc::HeadlessPresenter> presenter = nullptr);

// A fresh host directory, removed with everything in it when the object goes. The process's
// working directory is changed to it for the object's lifetime when `enter` is true.
class TempDir {
  public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The DOS form of a path in it: "C:\TMP\...\NAME" as the installer would type it.
    std::string dos_path(const std::string& relative = "") const;
    void write_file(const std::string& relative, const std::string& contents) const;
    std::string read_file(const std::string& relative) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_cwd_;
    bool entered_;
};

// The whole content of a host file (throws when it cannot be read).
std::string read_host_file(const std::filesystem::path& path);

// Seconds since the epoch of a date and time read as local time, as DOS dates are.
std::time_t local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// Gives a host file that modification time.
void set_modification_time(const std::filesystem::path& path, std::time_t when);
