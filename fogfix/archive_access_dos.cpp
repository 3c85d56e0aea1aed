// fogfix's system on real MS-DOS.
//
// Left to the system, MS-DOS would end the program with return code 0 on a
// Ctrl-C (with BREAK ON, during any call) and when a disk error is answered
// Abort: a batch file would take either for a patched archive. So from the
// start until the names are committed the program keeps its own handlers:
//
// - Ctrl-C ends it with 255, the status of an archive left as it was; inside
//   the rewrite step it only waits for the step's end; after a committed
//   patch it ends it with 0, as the archive is patched.
// - A critical disk error is still put to the user with the system's own
//   question, by calling the handler that was in place before. Retry retries.
//   Abort, Ignore and Fail all fail the call: Abort would end the program as
//   if it had succeeded, and Ignore would let a write that never reached the
//   disk pass for one that did. Once the user has refused, every later disk
//   error of the run fails without asking again, so that giving the names
//   back does not put the question again for each of them.
//
// Both handlers stay the program's until it ends, when MS-DOS puts the
// system's back. The system's Ctrl-C would end the run with a status of its
// own choosing even once the archive is patched, and the archive is closed
// after the commit: a disk error there must not end the run in Abort either,
// with the status of success and without the instructions.
#include "archive_access.hpp"

#include <cstdint>
#include <dos_commit.hpp>
#include <dos_int21.hpp>
#include <dos_process.hpp>
#include <dos_vectors.hpp>

extern "C" {
// Shared with the handlers below, which reach them through CS, the one
// segment of the program, since DS is the system's when they run.
dos::vector fogfix_system_critical_error;
std::uint8_t fogfix_disk_refused;
std::uint8_t fogfix_rewriting;
std::uint8_t fogfix_ctrl_c_waiting;
// Function 4Ch with the return code a Ctrl-C outside the step ends the run
// with: 255 until the names are committed, then 0.
std::uint16_t fogfix_ctrl_c_end = 0x4cff;
// AH as MS-DOS called the critical-error handler with it.
std::uint8_t fogfix_allowed_answers;
void fogfix_ctrl_c_handler();
void fogfix_critical_error_handler();
}

// Interrupt 23h: MS-DOS continues the interrupted call after an iret.
// Interrupt 24h: the system's handler is called as an interrupt (flags,
// then a far call) and answers in AL: 0 ignore, 1 retry, 2 abort, 3 fail.
// A refusal is answered Fail through MS-DOS, which then lets go of what the
// disk refused. Where MS-DOS does not allow Fail (bit 3 of AH clear) it
// would turn Fail into Abort: the runtime then fails the call with MS-DOS's
// code for a call failed by its critical-error handler, 83, through Ignore
// where that is allowed (bit 5), so that MS-DOS still lets go, and
// otherwise by leaving MS-DOS itself.
asm(R"(
        .pushsection .text.fogfix_handlers, "ax"
        .code16
        .globl  fogfix_ctrl_c_handler
fogfix_ctrl_c_handler:
        cmpb    $0, %cs:fogfix_rewriting
        jne     ctrl_c_waits
        mov     %cs:fogfix_ctrl_c_end, %ax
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
        mov     $3, %al
        testb   $0x08, %cs:fogfix_allowed_answers
        jnz     answered
        mov     $83, %ax
        testb   $0x20, %cs:fogfix_allowed_answers
        jnz     dos_ignore_and_fail_call
        jmp     dos_fail_call_in_progress
answered:
        iret
        .code16gcc
        .popsection
)");

namespace fogfix {

namespace {

constexpr std::uint8_t ctrl_c_interrupt = 0x23;
constexpr std::uint8_t critical_error_interrupt = 0x24;
constexpr std::uint16_t end_as_patched = 0x4c00;

} // namespace

void start_run() {
    dos::exchange_vector(ctrl_c_interrupt, dos::vector_to(fogfix_ctrl_c_handler));
    fogfix_system_critical_error = dos::exchange_vector(
        critical_error_interrupt, dos::vector_to(fogfix_critical_error_handler));
}

FILE* open_archive(const char* name, const char* mode) {
    return std::fopen(name, mode);
}

bool commit_archive(FILE* archive) {
    return std::fflush(archive) == 0 &&
           dos::commit_handle(static_cast<std::uint16_t>(fileno(archive))) == 0;
}

// MS-DOS hands a program its input when there is some, so EOF is the end.
bool wait_for_more_input() {
    return false;
}

void hold_interruptions() {
    fogfix_rewriting = 1;
}

// A Ctrl-C that waited for a committed patch ends the program with 0, as
// every later one does; one that waited for names given back leaves the
// program to report the failure.
void release_interruptions(bool committed) {
    if (committed) {
        fogfix_ctrl_c_end = end_as_patched;
    }
    fogfix_rewriting = 0;
    if (committed && fogfix_ctrl_c_waiting != 0) {
        dos_end_process(0);
    }
}

} // namespace fogfix
