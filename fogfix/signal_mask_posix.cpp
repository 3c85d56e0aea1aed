#include "signal_mask_posix.hpp"

#include <csignal>
#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace fogfix::signal_mask {

namespace {

#ifdef SYS_rt_sigprocmask

// The kernel's own mask, bit n - 1 for signal n, set by the system call
// itself: the C library's sigprocmask and sigfillset leave out the signals
// it keeps for its threads (32 and 33 with glibc), which another process
// can send all the same and which end the program by default.
struct mask {
    unsigned long words[(_NSIG - 1) / 8 / sizeof(unsigned long)];
};

void add(mask& signals, int number) {
    constexpr int word_bits = 8 * sizeof(unsigned long);
    signals.words[(number - 1) / word_bits] |= 1UL << ((number - 1) % word_bits);
}

mask every_signal() {
    mask signals;
    std::memset(&signals, 0xFF, sizeof signals);
    return signals;
}

void set_mask(int how, const mask& signals, mask* before) {
    ::syscall(SYS_rt_sigprocmask, how, &signals, before, sizeof(mask));
}

constexpr int last_signal = _NSIG - 1;

#else

using mask = sigset_t;

void add(mask& signals, int number) {
    sigaddset(&signals, number);
}

mask every_signal() {
    mask signals;
    sigfillset(&signals);
    return signals;
}

void set_mask(int how, const mask& signals, mask* before) {
    ::sigprocmask(how, &signals, before);
}

constexpr int last_signal = NSIG - 1;

#endif

mask before_holding;

// The signals the C library refuses a handler for, although they are
// neither SIGKILL nor SIGSTOP.
bool uncatchable(int number) {
    struct sigaction current;
    return number != SIGKILL && number != SIGSTOP && ::sigaction(number, nullptr, &current) != 0;
}

} // namespace

void hold_every_signal() {
    set_mask(SIG_BLOCK, every_signal(), &before_holding);
}

void give_back(bool keep_uncatchable) {
    mask after = before_holding;
    for (int number = 1; keep_uncatchable && number <= last_signal; ++number) {
        if (uncatchable(number)) {
            add(after, number);
        }
    }
    set_mask(SIG_SETMASK, after, nullptr);
}

} // namespace fogfix::signal_mask
