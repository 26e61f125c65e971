// DOS (INT 21h) over the host file system.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace pc {

class Machine;
struct Registers;

class Dos {
  public:
    void interrupt(Machine& machine, Registers& r);
    // Attaches a drive letter (A to Z) to a host directory; C: is the host root by default.
    void attach_drive(char letter, const std::string& host_directory);
    void detach_drive(char letter);

  private:
    std::map<char, std::string> drives_;
};

} // namespace pc
