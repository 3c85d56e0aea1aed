// The conversation with the user: file after file, report the players of
// the demo and the one it shows, read a choice and write it.
#pragma once

namespace lmpview {

// Returns when the user ends the run with an empty name or a refused
// choice, after the closing line; failures never return.
void perspective_dialogue();

} // namespace lmpview
