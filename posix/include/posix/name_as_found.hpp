// Names found as MS-DOS finds them, whatever the case of their letters.
#pragma once

#include <climits>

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
//
// The path found is as long as the one typed and is held here, in PATH_MAX
// bytes. A typed path that does not fit is too long for the system as well:
// it is handed over as typed, so that the system refuses it as it refuses
// every path that long, and no shorter path is ever taken for it.
class name_as_found {
  public:
    explicit name_as_found(const char* typed);
    name_as_found(const name_as_found&) = delete;
    name_as_found& operator=(const name_as_found&) = delete;

    const char* c_str() const { return path_; }

  private:
    char found_[PATH_MAX];
    const char* path_;
};

} // namespace posix
