// The signals fogfix holds through its rewrite step on POSIX hosts.
#pragma once

namespace fogfix::signal_mask {

// Holds every signal that can be held: whatever would end, stop or
// interrupt the program waits, SIGKILL and SIGSTOP alone excepted, which no
// program can hold and which the system keeps out of any mask.
void hold_every_signal();

// Gives back the mask that hold_every_signal() found; with
// `keep_uncatchable`, the signals that no handler can be set for stay held.
void give_back(bool keep_uncatchable);

} // namespace fogfix::signal_mask
