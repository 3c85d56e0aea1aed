// MS-DOS and the DOOM engines of POSIX systems find a name whatever its
// case, so a DOOM.WAD copied from an MS-DOS disk is still doom.wad; a POSIX
// system keeps both spellings apart, so each part is looked for again.
#include "posix/name_as_found.hpp"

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

bool same_but_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// The one entry of folder (empty for the current one, otherwise ending in
// "/") spelt as part but for case; empty when there is none or more than one.
std::string only_entry_like(const std::string& folder, const std::string& part) {
    DIR* const entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) {
        return {};
    }
    std::string found;
    int matches = 0;
    while (const dirent* const entry = ::readdir(entries)) {
        if (same_but_case(part, entry->d_name)) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(entries);
    return matches == 1 ? found : std::string();
}

} // namespace

std::string name_as_found(const char* typed) {
    const std::string path(typed);
    std::string found;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && !exists(found + part)) {
            const std::string entry = only_entry_like(found, part);
            if (entry.empty()) {
                return found + path.substr(start);
            }
            found += entry;
        } else {
            found += part;
        }
        if (slash == std::string::npos) {
            return found;
        }
        found += '/';
        start = slash + 1;
    }
}

} // namespace posix
