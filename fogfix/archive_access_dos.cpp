// fogfix's system on real MS-DOS.
//
// Left to the system, MS-DOS would end the program with return code 0 on a
// Ctrl-C (with BREAK ON, during any call) and when a disk error is answered
// Abort: a batch file would take either for a patched archive. So from the
// start until the names are committed the program keeps its own handlers:
//
// - Ctrl-C ends it with 255, the status of an archive left as it was; inside
//   the rewrite step it only waits for the step's end.
// - A critical disk error is still put to the user with the system's own
//   question, by calling the handler that was in place before. Retry retries.
//   Abort, Ignore and Fail all fail the call: Abort would end the program as
//   if it had succeeded, and Ignore would let a write that never reached the
//   disk pass for one that did. Once the user has refused, every later disk
//   error of the run fails without asking again, so that giving the names
//   back does not put the question again for each of them.
//
// After a committed patch the system's handlers are back for the rest of
// the run; after a failed one the program's own stay until it ends.
#include "archive_access.hpp"

#include <cstdint>
#include <dos_int21.hpp>
#include <dos_vectors.hpp>

extern "C" {
// Shared with the handlers below, which reach them through CS, the one
// segment of the program, since DS is the system's when they run.
dos::vector fogfix_system_critical_error;
std::uint8_t fogfix_disk_refused;
std::uint8_t fogfix_rewriting;
std::uint8_t fogfix_ctrl_c_waiting;
// AH as MS-DOS called the critical-error handler with it.
std::uint8_t fogfix_allowed_answers;
void fogfix_ctrl_c_handler();
void fogfix_critical_error_handler();
[[noreturn]] void dos_end_process(int status);
}

// Interrupt 23h: MS-DOS continues the interrupted call after an iret.
// Interrupt 24h: the system's handler is called as an interrupt (flags,
// then a far call) and answers in AL: 0 ignore, 1 retry, 2 abort, 3 fail.
// Where MS-DOS does not allow Fail (bit 3 of AH clear) it would turn Fail
// into Abort, so the runtime's dos_fail_call_in_progress then fails the call
// with MS-DOS's code for a call failed by its critical-error handler, 83.
asm(R"(
        .pushsection .text.fogfix_handlers, "ax"
        .code16
        .globl  fogfix_ctrl_c_handler
fogfix_ctrl_c_handler:
        cmpb    $0, %cs:fogfix_rewriting
        jne     ctrl_c_waits
        mov     $0x4cff, %ax
        int     $0x21
ctrl_c_waits:
        movb    $1, %cs:fogfix_ctrl_c_waiting
        iret

        .globl  fogfix_critical_error_handler
fogfix_critical_error_handler:
        mov     %ah, %cs:fogfix_allowed_answers
        cmpb    $0, %cs:fogfix_disk_refused
        jne     fail_the_call
        pushf
        lcall   *%cs:fogfix_system_critical_error
        cmp     $1, %al
        je      answered
        movb    $1, %cs:fogfix_disk_refused
fail_the_call:
        testb   $0x08, %cs:fogfix_allowed_answers
        jz      leave_dos
        mov     $3, %al
answered:
        iret
leave_dos:
        mov     $83, %ax
        jmp     dos_fail_call_in_progress
        .code16gcc
        .popsection
)");

namespace fogfix {

namespace {

constexpr std::uint8_t ctrl_c_interrupt = 0x23;
constexpr std::uint8_t critical_error_interrupt = 0x24;
constexpr std::uint16_t invalid_function = 1;
dos::vector system_ctrl_c;

} // namespace

void start_run() {
    system_ctrl_c = dos::exchange_vector(ctrl_c_interrupt, dos::vector_to(fogfix_ctrl_c_handler));
    fogfix_system_critical_error = dos::exchange_vector(
        critical_error_interrupt, dos::vector_to(fogfix_critical_error_handler));
}

FILE* open_archive(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

// Function 68h writes the system's buffers of the file to the disk. A
// system without it (MS-DOS before 3.3, some network redirectors) answers
// 1, no such function: it then offers no way to hasten the write.
bool commit_archive(FILE* archive) {
    if (std::fflush(archive) != 0) {
        return false;
    }
    dos::registers r{.ax = 0x6800, .bx = static_cast<std::uint16_t>(fileno(archive))};
    const std::uint16_t code = dos::int21(r);
    return code == 0 || code == invalid_function;
}

// MS-DOS hands a program its input when there is some, so EOF is the end.
bool wait_for_more_input() {
    return false;
}

void hold_interruptions() {
    fogfix_rewriting = 1;
}

// A Ctrl-C that waited for a committed patch ends the program as the
// system's own Ctrl-C would have there; one that waited for names given
// back leaves the program to report the failure.
void release_interruptions(bool committed) {
    if (committed) {
        dos::exchange_vector(ctrl_c_interrupt, system_ctrl_c);
        dos::exchange_vector(critical_error_interrupt, fogfix_system_critical_error);
    }
    fogfix_rewriting = 0;
    if (committed && fogfix_ctrl_c_waiting != 0) {
        dos_end_process(0);
    }
}

} // namespace fogfix
