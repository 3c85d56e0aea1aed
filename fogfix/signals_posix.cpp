// Two signals that would kill fogfix where MS-DOS lets a call fail, and so
// are ignored before main runs:
//
// - SIGPIPE: on MS-DOS a write to a console that nobody reads any more
//   simply fails, and fogfix, which does not examine its console writes,
//   ends with the status its patch earned;
// - SIGXFSZ: a write past the file size limit (ulimit -f) fails with EFBIG
//   as a write to a full disk fails on MS-DOS: halfway through the rewrites
//   the signal would leave names renamed, and after a patch it would take
//   away the status the patch earned.
#include <csignal>

namespace {

[[gnu::constructor]] void failing_calls_instead_of_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace
