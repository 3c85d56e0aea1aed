/*
 * Replaces fogfix's system with shared variables: commits are counted and fail by a countdown, and
 * the rewrite step is recorded. reset puts back the starting values, so it comes before a test
 * sets its own countdown.
 */
#include "system_double.hpp"
#include "archive_access.hpp"

namespace system_double {

bool holding;
int commits;
int commits_before_failure = -1;
bool released_committed;

void reset() {
    holding = false;
    commits = 0;
    commits_before_failure = -1;
    released_committed = false;
}

} // namespace system_double

namespace fogfix {

void start_run() {}

FILE* open_archive(const char*, const char*) {
    return nullptr;
}

bool commit_archive(FILE* archive) {
    ++system_double::commits;
    if (std::fflush(archive) != 0) {
        return false;
    }
    // A countdown of 1 lets one commit through and drops to 0, where it stays, so the later ones
    // fail.
    if (system_double::commits_before_failure == 0) {
        return false;
    }
    if (system_double::commits_before_failure > 0) {
        --system_double::commits_before_failure;
    }
    return true;
}

bool wait_for_more_input() {
    return false;
}

void hold_interruptions() {
    system_double::holding = true;
}

void release_interruptions(bool committed) {
    system_double::holding = false;
    system_double::released_committed = committed;
}

} // namespace fogfix
