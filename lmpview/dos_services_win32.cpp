// The MS-DOS services on Win32, whose files keep the MS-DOS attributes and
// whose error codes 2 to 5 and 19 to 31 are the MS-DOS ones.
//
// Find first counts an entry unless it is hidden, system, a directory or a
// device, and a name that names a device counts as none; read-only files
// count. Names match by the Windows rules of FindFirstFile, and are taken as
// they were typed.
//
// Standard input and Ctrl-C are console_win32.cpp's.
#include "dos_services.hpp"

#include "console_win32.hpp"

namespace dos {

namespace {

// MS-DOS's default of 20 handles less the five standard ones.
constexpr handle first_file_handle = 5;
constexpr int file_slots = 15;

// The longest path the system gives for a handle.
constexpr DWORD path_units = 32768;

// Which file an open reached: its volume and its number there, and the path
// the system gives for it with every link followed. Wine numbers the files
// of every file system it knows nothing of (a tmpfs) as volume 0 and gives
// them their inode numbers, which repeat from one such file system to the
// next; the path tells them apart.
struct file_identity {
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
    // 0 where the system cannot give the path.
    DWORD path_length;
};

// The file a pass works on, from the pass's first open on. It stays open
// until the pass's close for good, so that its number cannot pass to
// another file (which a file system gives a new file once the number is
// free), and no other program may open it for writing meanwhile. Every open
// of the pass hands out a handle of its own to this one file, at its start.
struct pass_file {
    HANDLE held;
    file_identity identity;
};

// All of this starts zeroed and is never constructed at run time.
HANDLE files[file_slots];
UINT saved_error_mode;
pass_file pass;
wchar_t pass_path[path_units];
wchar_t reached_path[path_units];

error_code from_win32(DWORD number) {
    switch (number) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
        return static_cast<error_code>(number);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return access_denied;
    // A name with wildcards cannot be opened: MS-DOS finds no such file.
    case ERROR_INVALID_NAME:
        return file_not_found;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return path_not_found;
    case ERROR_INVALID_HANDLE:
        return invalid_handle;
    default:
        if (number >= ERROR_WRITE_PROTECT && number <= ERROR_GEN_FAILURE) {
            return static_cast<error_code>(critical_error_base + (number - ERROR_WRITE_PROTECT));
        }
        return general_failure;
    }
}

bool is_disk_full(DWORD number) {
    return number == ERROR_DISK_FULL || number == ERROR_HANDLE_DISK_FULL;
}

// Gives 0 or the error number of a failed write.
DWORD write_file(HANDLE file, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    DWORD put = 0;
    if (WriteFile(file, buffer, count, &put, nullptr) == 0) {
        return GetLastError();
    }
    done = static_cast<std::uint16_t>(put);
    return 0;
}

HANDLE system_handle(handle which) {
    switch (which) {
    case standard_input:
        return GetStdHandle(STD_INPUT_HANDLE);
    case standard_output:
        return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2:
        return GetStdHandle(STD_ERROR_HANDLE);
    default:
        if (which >= first_file_handle && which < first_file_handle + file_slots &&
            files[which - first_file_handle] != nullptr) {
            return files[which - first_file_handle];
        }
        return INVALID_HANDLE_VALUE;
    }
}

// Under wine, a program started with standard input closed gets a handle
// whose reads fail as an invalid function; like a missing or closed handle,
// that is MS-DOS's invalid handle, as on every other target.
error_code from_standard_handle_error(DWORD number) {
    return number == ERROR_INVALID_FUNCTION ? invalid_handle : from_win32(number);
}

bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// UTF-8 of four bytes is a letter beyond the Basic Multilingual Plane, two
// UTF-16 units at the console.
int typed_units(char lead) {
    return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1;
}

// How many bytes of a name make its first 79 characters: a byte each of a
// piped name, in the ANSI code page, as MS-DOS counts them; a UTF-16 unit
// each of a typed name, as the console counts them, which are the same 79
// letters where the console's code page has a byte for a letter. A letter
// of two units that the limit cuts in half names no file (-1): the name
// without it would be another one.
int first_characters(const char* name, UINT code_page) {
    int length = 0;
    int counted = 0;
    while (name[length] != '\0') {
        const int units = code_page == CP_UTF8 ? typed_units(name[length]) : 1;
        if (counted + units > path_characters) {
            return counted == path_characters ? length : -1;
        }
        counted += units;
        do {
            ++length;
        } while (code_page == CP_UTF8 && is_utf8_continuation(name[length]));
    }
    return length;
}

// Names reach the wide-character calls as they were read. Bytes that are no
// text in their code page make the name fail rather than become the
// system's stand-in character, which could spell another file's name.
bool widen(const char* name, wchar_t (&wide)[MAX_PATH]) {
    const UINT code_page = console::input_code_page();
    const int length = first_characters(name, code_page);
    if (length <= 0) {
        wide[0] = L'\0';
        return length == 0;
    }
    const int units =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, name, length, wide, MAX_PATH - 1);
    wide[units] = L'\0';
    return units != 0;
}

// Whether the system takes the name for a device rather than a file. It
// gives the full path of a device name (NUL, CON, COM1, CONIN$, in any case,
// with an extension or in a folder) in the \\.\ form, and a name in that
// form or in the \\?\ form names the system's own objects, the ports among
// them. A name it cannot make a full path of names no file either. Such a
// name is never opened: a serial port would wait for its line, a printer
// would print.
bool names_device(const wchar_t* name) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    if (length == 0) {
        return true;
    }
    return length < MAX_PATH && full[0] == L'\\' && full[1] == L'\\' &&
           (full[2] == L'.' || full[2] == L'?') && full[3] == L'\\';
}

// True for an ordinary file on a disk, whose identity it then gives, its
// path into path. A name can reach other things (a pipe, a device of the
// system under it, a folder) that are no demo.
bool identify(HANDLE file, file_identity& identity, wchar_t (&path)[path_units]) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(file, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    DWORD length = GetFinalPathNameByHandleW(file, path, path_units, FILE_NAME_NORMALIZED);
    if (length >= path_units) {
        length = 0;
    }
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow, length};
    return true;
}

// The pass's file is reached when the numbers and, where the system gave
// the pass's path, the paths are the same.
bool reaches_pass_file(const file_identity& reached) {
    const file_identity& first = pass.identity;
    if (reached.volume != first.volume || reached.index_high != first.index_high ||
        reached.index_low != first.index_low) {
        return false;
    }
    return first.path_length == 0 ||
           (reached.path_length == first.path_length &&
            CompareStringOrdinal(reached_path, static_cast<int>(reached.path_length), pass_path,
                                 static_cast<int>(first.path_length), FALSE) == CSTR_EQUAL);
}

void let_pass_file_go() {
    if (pass.held != nullptr) {
        CloseHandle(pass.held);
    }
    pass = {};
}

// Reads and writes of the demo are shared with no other writer: a program
// that holds it open for writing makes the open fail as a sharing
// violation, access denied.
error_code open_pass_file(const wchar_t* name) {
    let_pass_file_go();
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return from_win32(GetLastError());
    }
    if (!identify(file, pass.identity, pass_path)) {
        CloseHandle(file);
        pass = {};
        return file_not_found;
    }
    pass.held = file;
    return 0;
}

// The name is looked at, not opened for reading or writing: the pass's
// file, which it must still name, is open already and shared with no other
// writer, and a look at its attributes is no such open.
error_code still_names_pass_file(const wchar_t* name) {
    if (pass.held == nullptr) {
        return file_not_found;
    }
    const HANDLE look = CreateFileW(name, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (look == INVALID_HANDLE_VALUE) {
        return from_win32(GetLastError());
    }
    file_identity reached;
    const bool same = identify(look, reached, reached_path) && reaches_pass_file(reached);
    CloseHandle(look);
    return same ? 0 : file_not_found;
}

// A handle of the open's own to the pass's file, at its start.
error_code hand_out_pass_file(HANDLE& handed) {
    if (DuplicateHandle(GetCurrentProcess(), pass.held, GetCurrentProcess(), &handed, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return from_win32(GetLastError());
    }
    const LARGE_INTEGER start{};
    if (SetFilePointerEx(handed, start, nullptr, FILE_BEGIN) == 0) {
        const DWORD number = GetLastError();
        CloseHandle(handed);
        return from_win32(number);
    }
    return 0;
}

// Another program may cut the demo short while the user chooses, and a write
// past the end would lengthen it. The file the user named is then no longer
// there as it was counted.
bool still_holds(HANDLE file, std::uint16_t count) {
    LARGE_INTEGER size;
    LARGE_INTEGER position;
    return GetFileSizeEx(file, &size) != 0 &&
           SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0 &&
           size.QuadPart - position.QuadPart >= count;
}

} // namespace

// Another program may give the name to another file between the opens of a
// pass: the count would then come from one file and the byte go to the
// other. So every reopen must find the name still naming the file the first
// one reached, or the file the user named is no longer there.
error_code open_existing_rw(const char* path, open_kind kind, handle& opened) {
    int slot = 0;
    while (slot < file_slots && files[slot] != nullptr) {
        ++slot;
    }
    if (slot == file_slots) {
        return too_many_open_files;
    }
    wchar_t wide_path[MAX_PATH];
    if (!widen(path, wide_path) || names_device(wide_path)) {
        return file_not_found;
    }
    error_code code =
        kind == open_kind::first ? open_pass_file(wide_path) : still_names_pass_file(wide_path);
    HANDLE file = nullptr;
    if (code == 0) {
        code = hand_out_pass_file(file);
    }
    if (code != 0) {
        return code;
    }
    files[slot] = file;
    opened = static_cast<handle>(first_file_handle + slot);
    return 0;
}

error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    const HANDLE source = system_handle(from);
    if (source == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    if (from == standard_input) {
        const DWORD number = console::read_input(source, buffer, count, done);
        return number == 0 ? 0 : from_standard_handle_error(number);
    }
    DWORD got = 0;
    if (ReadFile(source, buffer, count, &got, nullptr) == 0) {
        const DWORD number = GetLastError();
        return number == ERROR_HANDLE_EOF || number == ERROR_BROKEN_PIPE ? 0 : from_win32(number);
    }
    done = static_cast<std::uint16_t>(got);
    return 0;
}

// Like function 40h, one call writes as much as it can. A write that the
// system refuses as a full disk is the program's short write, whatever the
// handle is: under wine /dev/full is a character device, whose writes may
// otherwise stop early without a failure. A write to a file never
// lengthens it.
error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = 0;
    const HANDLE target = system_handle(to);
    if (target == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    const bool console_output = to == standard_output;
    if (console_output) {
        console::take_ctrl_c();
    } else if (!still_holds(target, count)) {
        return file_not_found;
    }
    const DWORD number = console_output ? console::write_output(target, buffer, count, done)
                                        : write_file(target, buffer, count, done);
    if (number == 0) {
        return 0;
    }
    if (is_disk_full(number)) {
        return short_write;
    }
    return console_output ? from_standard_handle_error(number) : from_win32(number);
}

// Only a file on a disk is committed: on a pipe FlushFileBuffers would wait
// until the reader has taken everything.
error_code commit(handle which) {
    const HANDLE file = system_handle(which);
    if (file == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    if (GetFileType(file) != FILE_TYPE_DISK || FlushFileBuffers(file) != 0) {
        return 0;
    }
    const DWORD number = GetLastError();
    return is_disk_full(number) ? short_write : from_win32(number);
}

error_code close(handle which, close_kind kind) {
    if (which < first_file_handle) {
        return 0;
    }
    const HANDLE file = system_handle(which);
    if (file == INVALID_HANDLE_VALUE) {
        return invalid_handle;
    }
    files[which - first_file_handle] = nullptr;
    const error_code code = CloseHandle(file) != 0 ? 0 : from_win32(GetLastError());
    if (kind == close_kind::for_good) {
        let_pass_file_go();
    }
    return code;
}

bool find_first_file(const char* pattern) {
    constexpr DWORD never_counts = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    wchar_t wide_pattern[MAX_PATH];
    if (!widen(pattern, wide_pattern) || names_device(wide_pattern)) {
        return false;
    }
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(wide_pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool found = (entry.dwFileAttributes & never_counts) == 0;
    while (!found && FindNextFileW(search, &entry) != 0) {
        found = (entry.dwFileAttributes & never_counts) == 0;
    }
    FindClose(search);
    return found;
}

bool is_character_device(handle which) {
    return GetFileType(system_handle(which)) == FILE_TYPE_CHAR;
}

void direct_console_output(char character) {
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &character, 1, &put, nullptr);
}

// The critical-error side: Windows would ask about a drive without a disk
// in a message box; failing the call at once is what the program's own
// handler does on MS-DOS.
void take_over_handlers(void (*ctrl_c_end)()) {
    saved_error_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    console::take_over(ctrl_c_end);
}

void give_back_handlers() {
    console::give_back();
    SetErrorMode(saved_error_mode);
}

void exit_process(std::uint8_t return_code) {
    console::wait_for_handlers();
    ExitProcess(return_code);
}

} // namespace dos
