// The Windows C runtime opens the standard streams in text mode, which would
// turn each CR LF that fogfix writes into CR CR LF and eat the bytes it reads
// itself. Before main runs, all three streams are switched to binary, so the
// bytes pass as they do on the other targets.
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

[[gnu::constructor]] void use_binary_standard_streams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

} // namespace
