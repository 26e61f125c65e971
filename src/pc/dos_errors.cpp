#include "pc/dos_errors.h"

#include <cerrno>

namespace pc {

uint16_t dos_error_from_errno(int host_errno, bool in_last_component) {
    switch (host_errno) {
    case ENOENT:
        return in_last_component ? dos_error::FileNotFound : dos_error::PathNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE:
        return dos_error::TooManyOpenFiles;
    case EBADF:
        return dos_error::InvalidHandle;
    case EXDEV:
        return dos_error::NotSameDevice;
    default:
        // EACCES, EPERM, EISDIR, EROFS, EEXIST, ETXTBSY and whatever else the host may say:
        // DOS has one answer for "this cannot be done to that file".
        return dos_error::AccessDenied;
    }
}

} // namespace pc
