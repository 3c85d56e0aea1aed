// fogfix's system seen from its unit tests and fuzzer: opens nothing, and
// records the rewrite step and each commit, which a test can make fail.
#pragma once

namespace system_double {

// True between hold_interruptions and release_interruptions.
extern bool holding;
// Commits made, and how many more succeed before they start to fail
// (negative: none fails).
extern int commits;
extern int commits_before_failure;
// What the last release_interruptions was told.
extern bool released_committed;

void reset();

} // namespace system_double
