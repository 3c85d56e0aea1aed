// The arguments of a Windows program, taken from its command line as a user
// of cmd means them.
//
// cmd ends a program's name at a blank, at its separators , ; and =, and
// at a / that follows the name, and hands the program its whole line with
// nothing in between: "fogfix,--dry-run", "fogfix;/?", "fogfix/?". The C
// runtime splits at blanks alone, and would give such a program no
// argument at all, so that fogfix would patch doom.wad at once rather than
// refuse --dry-run or show its usage, as it does on MS-DOS. So main gets
// what follows the program's own name in the line: the name ends at a blank
// or at one of cmd's separators, which go, or before a / or - that follows
// the name of this very program, which starts the first argument. A path
// with / between its folders (C:/GAMES/FOGFIX.EXE) ends in the program's
// name and stays whole. The rest is split as the C runtime splits it, with
// its rules for quotes and backslashes, and each argument reaches main in
// the ANSI code page, as the runtime would hand it over.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" int __real_main(int argc, char** argv);

namespace {

// The longest command line Windows passes, and room for each of its
// characters as an argument of its own.
constexpr int line_units = 32768;
constexpr int most_arguments = line_units / 2 + 1;
// Up to three bytes in the ANSI code page for each unit of the line, and
// the NUL of each argument.
constexpr int argument_bytes = 4 * line_units;

// All of this starts zeroed and is never constructed at run time.
wchar_t own_name[MAX_PATH];
wchar_t word[line_units];
// Where in the line each unit of the program's name stood, and whether it
// stood inside quotes.
const wchar_t* name_unit_at[line_units];
bool name_unit_quoted[line_units];
char bytes[argument_bytes];
int bytes_used;
char* arguments[most_arguments + 1];
int argument_count;

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

bool is_separator(wchar_t c) {
    return c == L',' || c == L';' || c == L'=';
}

bool ends_a_folder(wchar_t c) {
    return c == L'\\' || c == L'/' || c == L':';
}

// The file name of this program, without its folder.
const wchar_t* program_file_name() {
    const DWORD length = GetModuleFileNameW(nullptr, own_name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return L"";
    }
    const wchar_t* name = own_name;
    for (const wchar_t* c = own_name; *c != L'\0'; ++c) {
        if (ends_a_folder(*c)) {
            name = c + 1;
        }
    }
    return name;
}

bool same_letters(const wchar_t* one, int length, const wchar_t* other, int other_length) {
    return length == other_length &&
           CompareStringOrdinal(one, length, other, other_length, TRUE) == CSTR_EQUAL;
}

// True when the first length units of name end in the program's own file
// name, with or without its extension, after a folder or nothing.
bool ends_in_own_name(const wchar_t* name, int length, const wchar_t* own) {
    const int own_length = lstrlenW(own);
    int stem_length = own_length;
    while (stem_length > 0 && own[stem_length - 1] != L'.') {
        --stem_length;
    }
    stem_length = stem_length > 0 ? stem_length - 1 : own_length;
    const int tails[] = {own_length, stem_length};
    for (const int tail : tails) {
        const int start = length - tail;
        if (tail > 0 && start >= 0 && (start == 0 || ends_a_folder(name[start - 1])) &&
            same_letters(name + start, tail, own, tail)) {
            return true;
        }
    }
    return false;
}

void add_argument(const wchar_t* units, int length) {
    if (argument_count == most_arguments) {
        return;
    }
    char* const into = bytes + bytes_used;
    const int room = argument_bytes - bytes_used - 1;
    const int made =
        length == 0 ? 0
                    : WideCharToMultiByte(CP_ACP, 0, units, length, into, room, nullptr, nullptr);
    into[made] = '\0';
    bytes_used += made + 1;
    arguments[argument_count++] = into;
}

// The program's name as typed, quotes taken out, and where the rest of the
// line begins.
const wchar_t* take_program_name(const wchar_t* line) {
    const wchar_t* const own = program_file_name();
    int length = 0;
    bool in_quotes = false;
    const wchar_t* c = line;
    for (; *c != L'\0' && (in_quotes || (!is_blank(*c) && !is_separator(*c))); ++c) {
        if (*c == L'"') {
            in_quotes = !in_quotes;
        } else if (length < line_units) {
            name_unit_at[length] = c;
            name_unit_quoted[length] = in_quotes;
            word[length++] = *c;
        }
    }
    // Only the last part of the path can be the name with something glued
    // to it: a folder named as the program (C:\FOGFIX-1\FOGFIX~1.EXE) is no
    // name.
    int last_part = length;
    while (last_part > 0 && word[last_part - 1] != L'\\') {
        --last_part;
    }
    if (!ends_in_own_name(word, length, own)) {
        for (int end = last_part; end < length; ++end) {
            if (!name_unit_quoted[end] && (word[end] == L'/' || word[end] == L'-') &&
                ends_in_own_name(word, end, own)) {
                add_argument(word, end);
                return name_unit_at[end];
            }
        }
    }
    add_argument(word, length);
    while (is_separator(*c)) {
        ++c;
    }
    return c;
}

// The C runtime's rules: blanks part the arguments outside quotes; quotes
// go, but for two inside quotes, which are one quote character;
// backslashes are themselves but before a quote, where each pair is one
// backslash and an odd one makes the quote a character.
void split_arguments(const wchar_t* c) {
    for (;;) {
        while (is_blank(*c)) {
            ++c;
        }
        if (*c == L'\0') {
            return;
        }
        int length = 0;
        bool in_quotes = false;
        while (*c != L'\0' && (in_quotes || !is_blank(*c))) {
            int backslashes = 0;
            while (*c == L'\\') {
                ++backslashes;
                ++c;
            }
            const bool before_quote = *c == L'"';
            for (int i = 0; i < (before_quote ? backslashes / 2 : backslashes); ++i) {
                word[length++] = L'\\';
            }
            if (before_quote && backslashes % 2 == 0 && in_quotes && c[1] == L'"') {
                word[length++] = L'"';
                c += 2;
            } else if (before_quote && backslashes % 2 == 0) {
                in_quotes = !in_quotes;
                ++c;
            } else if (*c != L'\0' && (in_quotes || !is_blank(*c))) {
                word[length++] = *c++;
            }
        }
        add_argument(word, length);
    }
}

} // namespace

extern "C" int __wrap_main(int, char**) {
    const wchar_t* const line = GetCommandLineW();
    split_arguments(take_program_name(line));
    return __real_main(argument_count, arguments);
}
