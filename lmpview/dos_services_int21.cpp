// The services of dos_services.hpp on real MS-DOS: each is one int 21h
// call, and the two interrupt handlers are small real-mode routines.
#include "dos_services.hpp"

#include <dos_commit.hpp>
#include <dos_int21.hpp>
#include <dos_process.hpp>
#include <dos_vectors.hpp>

namespace {

// Function 4Eh writes its search record into the transfer area; this one
// is the probe's own, so that the PSP's default area is never touched.
std::uint8_t search_record[43];
constexpr unsigned found_attribute = 0x15;
constexpr std::uint8_t device_attribute = 0x40;

dos::vector saved_ctrl_c;
dos::vector saved_critical_error;
bool handlers_taken;

// The handles this program opened and has not closed, one bit each. A
// handle is an index into the program's own table of 20, which only
// function 67h, never called here, makes larger.
std::uint32_t open_handles;

void note_open(dos::handle which, bool open) {
    const std::uint32_t bit = std::uint32_t{1} << (which & 31);
    open_handles = open ? open_handles | bit : open_handles & ~bit;
}

} // namespace

extern "C" {
// Read by the Ctrl-C handler below.
void (*lmpview_ctrl_c_end)();
// Set by the critical-error handler to the code the call in progress fails
// with; 0 while no critical error came.
std::uint16_t lmpview_critical_error_code;
void lmpview_ctrl_c_handler();
void lmpview_critical_error_handler();
}

// Interrupt 23h. MS-DOS calls it inside a console call of ours, on our
// stack, with our DS. The C++ end routine wants the tiny model's state
// (segments equal, upper half of ESP clear, direction flag clear); it ends
// the process and never comes back.
//
// Interrupt 24h. The failure code is 150 + the critical-error number (low 5
// bits of DI); the first of a call is kept. The handler answers through
// MS-DOS, so that the system lets go of the buffer the disk refused: a
// buffer left marked for writing would be tried again at the system's next
// disk access, maybe in another program and with the system's own
// question. It answers Fail, so that MS-DOS fails the call in progress
// itself, or where Fail is not allowed (bit 3 of AH clear) Ignore (bit 5)
// through the runtime's dos_ignore_and_fail_call, which fails the call all
// the same. Where neither is allowed, the runtime's
// dos_fail_call_in_progress fails the call instead.
asm(R"(
        .pushsection .text.lmpview_handlers, "ax"
        .code16
        .globl  lmpview_ctrl_c_handler
lmpview_ctrl_c_handler:
        cld
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        movzwl  %sp, %esp
        calll   *lmpview_ctrl_c_end

        .globl  lmpview_critical_error_handler
lmpview_critical_error_handler:
        cmpw    $0, %cs:lmpview_critical_error_code
        jne     code_kept
        push    %ax
        mov     %di, %ax
        and     $0x1f, %ax
        add     $150, %ax
        mov     %ax, %cs:lmpview_critical_error_code
        pop     %ax
code_kept:
        test    $0x08, %ah
        jz      no_fail
        mov     $3, %al
        iret
no_fail:
        test    $0x20, %ah
        mov     %cs:lmpview_critical_error_code, %ax
        jnz     dos_ignore_and_fail_call
        jmp     dos_fail_call_in_progress
        .code16gcc
        .popsection
)");

namespace {

// A critical error during a service is the service's failure, with the
// code it was given, whatever MS-DOS then says of the call.
dos::error_code outcome(dos::error_code code) {
    return lmpview_critical_error_code != 0 ? lmpview_critical_error_code : code;
}

// One int 21h call of a service.
dos::error_code call(dos::registers& r) {
    lmpview_critical_error_code = 0;
    return outcome(dos::int21(r));
}

} // namespace

namespace dos {

// MS-DOS runs one program at a time: nothing can put another file under the
// name between two opens of a pass.
error_code open_existing_rw(const char* path, open_kind, handle& opened) {
    registers r{.ax = 0x3D02, .dx = offset_of(path)};
    const error_code code = call(r);
    if (code == 0) {
        opened = r.ax;
        note_open(opened, true);
    }
    return code;
}

error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    registers r{.ax = 0x3F00, .bx = from, .cx = count, .dx = offset_of(buffer)};
    const error_code code = call(r);
    done = code == 0 ? r.ax : 0;
    return code;
}

error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    registers r{.ax = 0x4000, .bx = to, .cx = count, .dx = offset_of(buffer)};
    const error_code code = call(r);
    done = code == 0 ? r.ax : 0;
    return code;
}

error_code commit(handle which) {
    lmpview_critical_error_code = 0;
    return outcome(commit_handle(which));
}

error_code close(handle which, close_kind) {
    note_open(which, false);
    registers r{.ax = 0x3E00, .bx = which};
    return call(r);
}

// MS-DOS finds a device by its name in every folder (NUL, CON, PRN,
// C:\GAMES\NUL): such an entry carries attribute 40h and is never a file,
// or a demo edit could write to a printer.
bool find_first_file(const char* pattern) {
    registers transfer_area{.ax = 0x1A00, .dx = offset_of(search_record)};
    int21(transfer_area);
    registers r{.ax = 0x4E00, .cx = 0x20, .dx = offset_of(pattern)};
    for (error_code code = call(r); code == 0; code = call(r)) {
        if ((search_record[found_attribute] & device_attribute) == 0) {
            return true;
        }
        r = {.ax = 0x4F00};
    }
    return false;
}

bool is_character_device(handle which) {
    registers r{.ax = 0x4400, .bx = which};
    return int21(r) == 0 && (r.dx & 0x80) != 0;
}

// DL = FFh would ask function 06h for input instead; the report is plain
// ASCII, so it never occurs.
void direct_console_output(char character) {
    registers r{.ax = 0x0600, .dx = static_cast<std::uint8_t>(character)};
    int21(r);
}

void take_over_handlers(void (*ctrl_c_end)()) {
    lmpview_ctrl_c_end = ctrl_c_end;
    saved_ctrl_c = exchange_vector(0x23, vector_to(lmpview_ctrl_c_handler));
    saved_critical_error = exchange_vector(0x24, vector_to(lmpview_critical_error_handler));
    handlers_taken = true;
}

// Every end calls this, the Ctrl-C end from inside the handler too; the
// vectors saved at start go back once. The files still open are closed
// first: MS-DOS would close them itself after the process ends, and a disk
// error in that close, after the vectors are back, would be put to the user
// as the system's question. At the normal end the dialogue has closed its
// demo itself and checked the close, so the files left here are those of a
// failure being reported or of Ctrl-C, whose end a failed close changes
// nothing of.
void give_back_handlers() {
    if (!handlers_taken) {
        return;
    }
    for (handle which = 0; open_handles != 0; ++which) {
        if ((open_handles >> which & 1) != 0) {
            close(which, close_kind::for_good);
        }
    }
    handlers_taken = false;
    exchange_vector(0x23, saved_ctrl_c);
    exchange_vector(0x24, saved_critical_error);
}

void exit_process(std::uint8_t return_code) {
    dos_end_process(return_code);
}

} // namespace dos
