// The standard streams as fogfix uses them on the other targets, set before
// main runs:
//
// - binary: the Windows C runtime opens them in text mode, which would turn
//   each CR LF that fogfix writes into CR CR LF and eat the bytes it reads
//   itself;
// - standard error unbuffered: the runtime buffers it when it is redirected
//   and writes it only at the exit, when the process is already ending and
//   no Ctrl-C handler can run any more, so a refusal waiting there for a
//   pipe nobody reads could not be ended at all.
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

[[gnu::constructor]] void set_up_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

} // namespace
