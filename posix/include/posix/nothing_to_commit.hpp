// Which refused commits lose nothing.
#pragma once

namespace posix {

// Whether an fsync of fd that failed with `error` left nothing unwritten:
// EINVAL for what is no regular file (a pipe, a terminal, /dev/null), which
// holds nothing the system could still lose. A regular file that cannot be
// synchronised may have lost what was written to it.
bool nothing_to_commit(int fd, int error);

} // namespace posix
