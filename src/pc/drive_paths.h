// Host paths as the user writes them for a drive: a leading ~ or ~user, as the shell would
// expand it, and whether a path can be a drive at all.
#pragma once
#include <string>

namespace pc {

// The user's home directory: $HOME when it is set and not empty, else the password
// database's entry for the user; "" when neither says.
std::string home_directory();

// A leading "~" or "~user", alone or before a "/", becomes that home directory, as the
// shell expands it; any other path, and one naming an unknown user, stays as it is.
std::string expand_tilde(const std::string& path);

// Why the host path cannot be a drive ("" when it can): neither a directory nor a file that
// holds a diskette image with a FAT file system. The path's leading ~ is expanded first.
std::string check_drive_path(std::string& path);

} // namespace pc
