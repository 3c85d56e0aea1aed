// Names found as MS-DOS finds them, whatever the case of their letters.
#pragma once

#include <string>

namespace posix {

// The letters a to z as A to Z and every other byte as it is: how MS-DOS
// compares the letters of names.
char upper(char c);

// The path to hand to the system for a path typed by the user. Each part
// of it that does not exist as typed is taken as the one entry of its
// folder whose name differs from it only in the case of the letters A to Z;
// where no entry or more than one does, that part and the rest stay as
// typed, so the path is not found, as an ambiguous name must not be
// guessed. A part that exists as typed is always taken as it is.
std::string name_as_found(const char* typed);

} // namespace posix
