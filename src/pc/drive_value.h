// The value of --drive X:=VALUE, as every program that maps drives reads it:
// PATH[,OPTION]..., where the options stand at the end: "ro" (read only) and "pN" (partition
// N of a partitioned image). The value is read from its end: while it ends in ",ro" or ",p"
// and digits, that is an option; the first tail that is not one ends the options. A value
// ending in "," is the path as written without that one comma, with no options, so that a
// file whose name really ends in an option word is reachable ("disk,ro," is the file
// "disk,ro").
#pragma once
#include <string>

namespace pc {

struct DriveValue {
    std::string path;
    bool read_only = false;
    int partition = 0; // 0: the first FAT partition
    std::string error; // why the value cannot be used; empty when it can
};

DriveValue parse_drive_value(const std::string& value);

} // namespace pc
