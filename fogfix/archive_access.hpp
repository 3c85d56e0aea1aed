// What fogfix needs of its system beyond <cstdio>. Each target implements
// it once: archive_access_posix.cpp, archive_access_win32.cpp and
// archive_access_dos.cpp.
#pragma once

#include <cstdio>

namespace fogfix {

// Before the archive is opened. Until the names are committed, no Ctrl-C
// and no answer to a disk error may end the run with the status of success
// (on MS-DOS both would, left to the system).
void start_run();

// Opens the archive, finding its name as MS-DOS finds names.
FILE* open_archive(const char* name, const char* mode);

// Hands what the stream holds to the system and waits until the system has
// put it on the disk. False when it cannot be sure the bytes are there.
bool commit_archive(FILE* archive);

// After a read from standard input gave EOF: true once more of it may be
// read, when the EOF only meant that none was there yet (a handle that does
// not block); false when the input has ended or failed.
bool wait_for_more_input();

// The rewrite step, from hold_interruptions to release_interruptions: a
// Ctrl-C or a signal that ends programs waits until the names are either
// all renamed and committed or given back.
void hold_interruptions();

// What waited takes effect now; committed tells whether the five names are
// on the disk. From a commit on, a Ctrl-C or a signal that ends programs,
// one that waited included, ends the run with 0, the status of a patched
// archive.
void release_interruptions(bool committed);

} // namespace fogfix
