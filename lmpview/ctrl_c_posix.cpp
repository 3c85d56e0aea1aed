#include "ctrl_c_posix.hpp"

#include <csignal>
#include <ctime>
#include <poll.h>

namespace dos::ctrl_c {

namespace {

// The process's signal mask with SIGINT let through and with it held.
sigset_t letting_through;
sigset_t holding;
struct sigaction saved_sigint;

// Set while the handlers are taken over and the Ctrl-C end has not begun.
void (*ctrl_c_end_call)();
volatile std::sig_atomic_t in_ctrl_c_end;

bool taking() {
    return ctrl_c_end_call != nullptr;
}

// SIGINT is held while the handler runs, so a second Ctrl-C cannot start
// the end again; the end's own writes go out without waiting.
void run_ctrl_c_end(int) {
    void (*const end)() = ctrl_c_end_call;
    ctrl_c_end_call = nullptr;
    in_ctrl_c_end = 1;
    if (end != nullptr) {
        end();
    }
}

} // namespace

// No SA_RESTART: the end runs in the handler and never returns, so nothing
// is ever restarted after it.
void take_over(void (*ctrl_c_end)()) {
    sigset_t sigint;
    sigemptyset(&sigint);
    sigaddset(&sigint, SIGINT);
    ::sigprocmask(SIG_BLOCK, &sigint, &letting_through);
    sigdelset(&letting_through, SIGINT);
    ::sigprocmask(SIG_SETMASK, nullptr, &holding);

    ::sigaction(SIGINT, nullptr, &saved_sigint);
    if (saved_sigint.sa_handler != SIG_IGN) {
        struct sigaction on_ctrl_c {};
        on_ctrl_c.sa_handler = run_ctrl_c_end;
        sigemptyset(&on_ctrl_c.sa_mask);
        ::sigaction(SIGINT, &on_ctrl_c, nullptr);
    }
    ctrl_c_end_call = ctrl_c_end;
}

void give_back() {
    if (taking()) {
        let_through();
        hold();
    }
    ctrl_c_end_call = nullptr;
    ::sigaction(SIGINT, &saved_sigint, nullptr);
}

bool ending() {
    return in_ctrl_c_end != 0;
}

int wait_until_ready(int fd, short events) {
    pollfd watched{fd, events, 0};
    const sigset_t* const while_waiting = taking() ? &letting_through : nullptr;
    while (::ppoll(&watched, 1, nullptr, while_waiting) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

bool ready_now(int fd, short events) {
    pollfd watched{fd, events, 0};
    const timespec no_time{};
    return ::ppoll(&watched, 1, &no_time, nullptr) == 1 && (watched.revents & events) != 0;
}

void let_through() {
    if (taking()) {
        ::sigprocmask(SIG_SETMASK, &letting_through, nullptr);
    }
}

void hold() {
    if (taking()) {
        ::sigprocmask(SIG_SETMASK, &holding, nullptr);
    }
}

} // namespace dos::ctrl_c
