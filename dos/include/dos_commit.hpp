// Putting what a handle wrote on the disk, with or without function 68h.
#pragma once

#include <cstdint>

namespace dos {

// Function 68h writes the system's buffers of the file to the disk. A
// system without it (MS-DOS before 3.3, network redirectors without
// commit) answers 1, no such function; the data then goes out when a
// handle of the file is closed, which every MS-DOS from 2.0 does through
// to the disk: so a duplicate of the handle (45h) is closed instead (3Eh),
// and the file stays open. 0 on success, otherwise the error code of the
// call that failed.
std::uint16_t commit_handle(std::uint16_t handle) asm("dos_commit_handle");

} // namespace dos
