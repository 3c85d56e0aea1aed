// What a table of names needs: a folder of its own for each row, laid out
// as the row says and removed with everything in it at the end, a path too
// long for the system, and a test name made of a row's description.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace testing_folders {

namespace fs = std::filesystem;

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "names-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp");
        }
        root = pattern;
    }
    ~ScratchFolder() { fs::remove_all(root); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // "NAME/" is a folder, "NAME->TARGET" a symbolic link, "NAME|" a FIFO,
    // anything else a file of one byte.
    void lay_out(const std::vector<std::string>& layout) const {
        for (const std::string& name : layout) {
            const std::size_t arrow = name.find("->");
            if (arrow != std::string::npos) {
                fs::create_symlink(name.substr(arrow + 2), root / name.substr(0, arrow));
            } else if (name.back() == '/') {
                fs::create_directory(root / name);
            } else if (name.back() == '|') {
                const fs::path fifo = root / name.substr(0, name.size() - 1);
                if (::mkfifo(fifo.c_str(), 0644) != 0) {
                    fail("mkfifo");
                }
            } else {
                std::ofstream(root / name) << "x";
            }
        }
    }

    fs::path root;

  private:
    [[noreturn]] static void fail(const char* call) {
        throw fs::filesystem_error(call, std::error_code(errno, std::generic_category()));
    }
};

// Runs what is given in the folder, as the programs run in the folder the
// user started them in, and comes back to the folder it was called in.
template <typename Call> auto inside(const ScratchFolder& folder, Call call) {
    const fs::path before = fs::current_path();
    fs::current_path(folder.root);
    const auto result = call();
    fs::current_path(before);
    return result;
}

// A path of PATH_MAX bytes, one more than the system takes: "./" parts,
// then name and one letter more. Its first PATH_MAX - 1 bytes name the file
// name itself, so that a path cut to fit would name that file.
inline std::string too_long_path(const std::string& name) {
    const std::size_t before_name = PATH_MAX - 1 - name.size();
    std::string path = before_name % 2 == 0 ? "" : ".//";
    while (path.size() < before_name) {
        path += "./";
    }
    return path + name + "x";
}

// GoogleTest takes only letters, digits and underscores in a test's name.
inline std::string test_name(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; ++c) {
        const bool keep =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        name += keep ? *c : '_';
    }
    return name;
}

} // namespace testing_folders
