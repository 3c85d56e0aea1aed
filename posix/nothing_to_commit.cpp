/*
 * Judges a failed fsync by errno, then by file type.
 */
#include "posix/nothing_to_commit.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace posix {

bool nothing_to_commit(int fd, int error) {
    struct stat status;
    // If fstat fails too, the answer is false.
    return error == EINVAL && ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace posix
