// What lmpview says when asked how it is used: --help, -h and, where
// MS-DOS and Windows programs take it, /? ask for its help, --version for
// its version. Every other argument is ignored, as the program always has.
#pragma once

namespace lmpview {

// Writes the answer to the first request among the arguments, if there is
// one, and says whether it did. The answer goes through the console layer,
// with its failure checks, so a write that fails ends the program with its
// report as the dialogue's would.
bool answered_request(int argc, const char* const* argv);

} // namespace lmpview
