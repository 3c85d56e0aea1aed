// main's arguments on MS-DOS: the command tail that the shell leaves at
// offset 80h of the PSP (a length byte, then the text and a carriage
// return), split at blanks and tabs. MS-DOS keeps no program name there, so
// argv[0] is empty.
#include <cstdint>

namespace {

constexpr unsigned most_arguments = 64;
char tail[128];
char empty_name[1];

} // namespace

extern "C" {

extern const volatile std::uint8_t __psp_command_tail[128];
char* dos_arguments[most_arguments + 1];

// Returns argc and fills dos_arguments, ending it with a null pointer.
int dos_split_command_tail() {
    const volatile std::uint8_t* const psp_tail = __psp_command_tail;
    const unsigned length = psp_tail[0] < sizeof tail ? psp_tail[0] : sizeof tail - 1;
    for (unsigned i = 0; i < length; ++i) {
        tail[i] = static_cast<char>(psp_tail[1 + i]);
    }
    tail[length] = '\0';
    int count = 0;
    dos_arguments[count++] = empty_name;
    for (unsigned i = 0; i < length && count < static_cast<int>(most_arguments);) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t')) {
            tail[i++] = '\0';
        }
        if (i == length) {
            break;
        }
        dos_arguments[count++] = tail + i;
        while (i < length && tail[i] != ' ' && tail[i] != '\t') {
            ++i;
        }
    }
    dos_arguments[count] = nullptr;
    return count;
}
}
