// The few MS-DOS services lmpview's console and file layer stands on.
//
// Every target implements this header once: dos_services_int21.cpp reaches
// the real services with int 21h, dos_services_posix.cpp and
// dos_services_win32.cpp stand in for them on other systems. Results are
// MS-DOS error codes (0 for success), critical disk errors already turned
// into 150 + the critical-error number, so the layer above never learns
// which system it runs on.
#pragma once

#include <cstdint>

namespace dos {

using handle = std::uint16_t;
using error_code = std::uint16_t;

inline constexpr handle standard_input = 0;
inline constexpr handle standard_output = 1;

// The MS-DOS error codes the stand-ins translate their systems' errors into.
inline constexpr error_code file_not_found = 2;
inline constexpr error_code path_not_found = 3;
inline constexpr error_code too_many_open_files = 4;
inline constexpr error_code access_denied = 5;
inline constexpr error_code invalid_handle = 6;

// The program's own code for fewer bytes written than asked (a full disk).
// MS-DOS finds a full disk at the write; a system that finds it only when the
// data is committed reports it with this code too.
inline constexpr error_code short_write = 101;

// A critical disk error n (0 to 31) reaches the program as 150 + n.
inline constexpr error_code critical_error_base = 150;
inline constexpr error_code write_protected = critical_error_base + 0;
inline constexpr error_code drive_not_ready = critical_error_base + 2;
inline constexpr error_code write_fault = critical_error_base + 10;
inline constexpr error_code read_fault = critical_error_base + 11;
inline constexpr error_code general_failure = critical_error_base + 12;

// A path names its file by its first 79 characters, as MS-DOS counts them,
// a byte each. The layer above hands the services up to path_bytes bytes of
// a name. On Win32 a name typed at the console reaches them as UTF-8, up to
// three bytes for each UTF-16 unit the console counts, and the stand-in
// takes the first 79 characters itself, as the console counts them.
inline constexpr std::uint8_t path_characters = 79;
#ifdef _WIN32
inline constexpr std::uint8_t path_bytes = 3 * path_characters;
#else
inline constexpr std::uint8_t path_bytes = path_characters;
#endif

// Which open of a pass this is. A pass opens its demo once to count the
// players and again to return to the start; every open after the first
// must reach the very file the first one reached.
enum class open_kind { first, again };

// Function 3Dh, open mode 2: an existing file for reading and writing,
// compatibility sharing; never creates or truncates. Where other programs
// can run beside this one, a stand-in also makes sure the handle is an
// ordinary file and, for open_kind::again, the file the pass's first open
// reached; anything else fails as file_not_found, since the file the user
// named is no longer there.
error_code open_existing_rw(const char* path, open_kind kind, handle& opened);

// Function 3Fh: reads up to count bytes; done is 0 at the end of the file or
// of the input.
error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done);

// Function 40h: done may be less than count (a full disk) without an error.
error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done);

// Function 68h: what was written through the handle is on the disk, not
// only in the system's buffers, when this returns. A write the disk cannot
// take fails here, while the program can still report it. A handle that is
// no file, such as a pipe, has nothing to commit.
error_code commit(handle which);

// Which close of a pass this is: the one right before the pass opens its
// file again, or the one that ends the pass's use of it.
enum class close_kind { before_reopen, for_good };

// Function 3Eh. A stand-in that holds on to the file the pass's first open
// reached, so that no other file can come to look like it, lets go of it at
// the close for good.
error_code close(handle which, close_kind kind);

// Functions 1Ah and 4Eh with search attribute 20h, into a transfer area of
// the probe's own: true when an entry that counts as an ordinary file
// matches the pattern. Every failure, a critical one included, is false.
bool find_first_file(const char* pattern);

// Function 4400h, bit 80h of the device information.
bool is_character_device(handle which);

// Function 06h: one character straight to the standard output.
void direct_console_output(char character);

// Interrupts 23h and 24h. After take_over_handlers a critical error makes
// the service in progress fail with 150 + n, and Ctrl-C or Ctrl-Break calls
// ctrl_c_end, which ends the process and never returns.
void take_over_handlers(void (*ctrl_c_end)());
void give_back_handlers();

// Function 4Ch.
[[noreturn]] void exit_process(std::uint8_t return_code);

} // namespace dos
