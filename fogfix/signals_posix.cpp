// On MS-DOS a write to a console that nobody reads any more simply fails,
// and fogfix, which does not examine its console writes, ends with the
// status its patch earned. A POSIX pipe whose reader has gone would kill the
// process with SIGPIPE instead, so that is ignored before main runs: the
// write then fails quietly, as it would there.
#include <csignal>

namespace {

[[gnu::constructor]] void console_writes_fail_quietly() {
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace
