// Ctrl-C (SIGINT) on POSIX hosts, taken the way MS-DOS takes it: only
// inside a service, where the program's Ctrl-C end then runs at once.
//
// From take_over to the end of the process SIGINT is held (blocked), and it
// is let through only while a service makes a system call that may wait or
// waits for a handle to become ready. A Ctrl-C that comes at any other
// moment stays pending until the next such call, so none is lost between a
// check and a wait. The handler runs the Ctrl-C end itself, inside the call
// it interrupted, as MS-DOS calls interrupt 23h inside the function that
// noticed Ctrl-C; the end never returns.
#pragma once

#include <cerrno>

namespace dos::ctrl_c {

// An inherited SIG_IGN stays: a job the shell started in the background
// must not end on the terminal's Ctrl-C.
void take_over(void (*ctrl_c_end)());

// A Ctrl-C that came while SIGINT was held ends the program here, so every
// one that comes before the handler is given back ends it with 255. After
// this SIGINT stays held until the process ends: whatever the program still
// writes, a failure report above all, cannot be cut short by it.
void give_back();

// True inside the Ctrl-C end, which must never wait for a handle.
bool ending();

// Waits until the handle is ready for the poll(2) events, taking Ctrl-C
// while it waits if it is taken at all. Gives 0, or the errno of a failed
// wait. A handle that fails or is not open counts as ready: the call that
// follows reports it.
int wait_until_ready(int fd, short events);

// Whether the handle would take the poll(2) events right now.
bool ready_now(int fd, short events);

void let_through();
void hold();

// Makes the call with Ctrl-C taken while it runs, and keeps its errno.
template <typename Call> auto taken_during(Call call) -> decltype(call()) {
    let_through();
    const auto result = call();
    const int number = errno;
    hold();
    errno = number;
    return result;
}

} // namespace dos::ctrl_c
