// MS-DOS and the DOOM engines of POSIX systems find a name whatever its
// case, so a DOOM.WAD copied from an MS-DOS disk is still doom.wad; a POSIX
// system keeps both spellings apart, so each part is looked for again.
//
// A part is only ever replaced by a name of the same length, so the path is
// found in place, in a fixed buffer that holds a copy of the path typed.
#include "posix/name_as_found.hpp"

#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#if !defined(_FILE_OFFSET_BITS) || _FILE_OFFSET_BITS != 64
#error "the POSIX platform is built with _FILE_OFFSET_BITS=64"
#endif

namespace posix {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

bool same_but_case(const char* part, std::size_t length, const char* entry) {
    std::size_t i = 0;
    for (; i < length && entry[i] != '\0'; ++i) {
        if (upper(part[i]) != upper(entry[i])) {
            return false;
        }
    }
    return i == length && entry[i] == '\0';
}

// Whether the path up to end, the part that ends there included, exists.
bool exists_up_to(char* path, std::size_t end) {
    const char kept = path[end];
    path[end] = '\0';
    struct stat status;
    const bool exists = ::lstat(path, &status) == 0;
    path[end] = kept;
    return exists;
}

// Spells the part of path from start to end as the one entry of its folder
// (all of path before start) that differs from it only in case. Where none
// or more than one does, the part is given back its typed spelling.
bool spell_as_only_entry(char* path, const char* typed, std::size_t start, std::size_t end) {
    const char first = path[start];
    path[start] = '\0';
    DIR* const entries = ::opendir(start == 0 ? "." : path);
    path[start] = first;
    if (entries == nullptr) {
        return false;
    }
    const std::size_t length = end - start;
    int matches = 0;
    while (const dirent* const entry = ::readdir(entries)) {
        if (same_but_case(path + start, length, entry->d_name)) {
            std::memcpy(path + start, entry->d_name, length);
            ++matches;
        }
    }
    ::closedir(entries);
    if (matches != 1) {
        std::memcpy(path + start, typed + start, length);
    }
    return matches == 1;
}

} // namespace

name_as_found::name_as_found(const char* typed) : path_(typed) {
    const std::size_t length = std::strlen(typed);
    if (length >= sizeof found_) {
        return;
    }
    std::memcpy(found_, typed, length + 1);
    path_ = found_;
    for (std::size_t start = 0; start < length;) {
        const char* const slash = std::strchr(found_ + start, '/');
        const std::size_t end =
            slash == nullptr ? length : static_cast<std::size_t>(slash - found_);
        if (end > start && !exists_up_to(found_, end) &&
            !spell_as_only_entry(found_, typed, start, end)) {
            return;
        }
        start = end + 1;
    }
}

} // namespace posix
