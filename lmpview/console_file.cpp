#include "console_file.hpp"

#include "number_token.hpp"

namespace lmpview {

namespace {

constexpr std::uint16_t buffer_size = 128;
constexpr std::uint8_t token_limit = 32;
constexpr int end_of_input = -1;
constexpr char line_feed = 10;
constexpr char carriage_return = 13;
constexpr char ctrl_z = 26;

constexpr dos::error_code no_byte_left = 100;
constexpr dos::error_code file_not_open = 103;
constexpr dos::error_code not_a_number = 106;
constexpr std::uint8_t ctrl_c_status = 255;

// The handles 0 to 4 are the standard devices, which are never closed.
constexpr dos::handle last_standard_handle = 4;

// All of this starts zeroed, like every variable of the program, and is
// never constructed at run time.
dos::error_code pending;

struct {
    char buffer[buffer_size];
    std::uint16_t count;
    std::uint16_t position;
    bool ended;
} console_in;

struct {
    char buffer[buffer_size];
    std::uint16_t count;
    bool character_device;
} console_out;

// The next input character without taking it. Once a read has delivered
// nothing the input stays ended, so that a terminal's end of input is not
// waited for again.
int peek() {
    if (console_in.position == console_in.count) {
        if (console_in.ended) {
            return end_of_input;
        }
        std::uint16_t done = 0;
        const dos::error_code code =
            dos::read(dos::standard_input, console_in.buffer, buffer_size, done);
        console_in.position = 0;
        console_in.count = code == 0 ? done : 0;
        if (code != 0) {
            pending = code;
        }
        if (console_in.count == 0) {
            console_in.ended = true;
            return end_of_input;
        }
    }
    return static_cast<unsigned char>(console_in.buffer[console_in.position]);
}

void take() {
    ++console_in.position;
}

// Up to and including the carriage return and a line feed right behind it;
// a Ctrl-Z stays for every later read to stop at.
void skip_rest_of_line() {
    for (;;) {
        const int c = peek();
        if (c == end_of_input || c == ctrl_z) {
            return;
        }
        take();
        if (c == carriage_return) {
            if (peek() == line_feed) {
                take();
            }
            return;
        }
    }
}

// Hands the buffered output to the system. A short write counts only when
// the output is not a character device, whose writes may legitimately stop
// early.
//
// A Ctrl-C can end the program inside the write, after part of the text is
// already on the screen, and the Ctrl-C end hands over what is still
// buffered. So for a character device the buffer is empty before the write
// starts: what was handed over once is never shown twice. A redirected file
// keeps its text until the write returns, so that the end still tries to
// put all of it into the file.
dos::error_code hand_over() {
    const std::uint16_t count = console_out.count;
    if (console_out.character_device) {
        console_out.count = 0;
    }
    std::uint16_t done = 0;
    const dos::error_code code = dos::write(dos::standard_output, console_out.buffer, count, done);
    console_out.count = 0;
    if (code != 0) {
        return code;
    }
    return done < count && !console_out.character_device ? dos::short_write : 0;
}

void put(char c) {
    if (pending != 0) {
        return;
    }
    console_out.buffer[console_out.count++] = c;
    if (console_out.count == buffer_size) {
        pending = hand_over();
    }
}

// At every end: what is still buffered goes out first, whatever that gives,
// so that a report follows all earlier text.
void close_console_streams() {
    if (console_out.count != 0) {
        hand_over();
    }
}

void ctrl_c_end() {
    close_console_streams();
    dos::give_back_handlers();
    dos::exit_process(ctrl_c_status);
}

void copy_path(char* into, const text& path) {
    std::uint8_t i = 0;
    for (; i < path.length && i < dos::path_bytes && path.chars[i] != '\0'; ++i) {
        into[i] = path.chars[i];
    }
    into[i] = '\0';
}

void close_handle(byte_file& file, dos::close_kind kind) {
    if (file.open && file.handle > last_standard_handle) {
        const dos::error_code code = dos::close(file.handle, kind);
        if (code != 0) {
            pending = code;
        }
    }
    file.open = false;
}

// Writes the digits of value in base over the run of '0' that ends before
// end, the last digit at end[-1].
void fill_digits(char* end, std::uint32_t value, std::uint8_t base) {
    for (char* at = end; *--at == '0'; value /= base) {
        *at = "0123456789ABCDEF"[value % base];
    }
}

} // namespace

void start_up() {
    dos::take_over_handlers(ctrl_c_end);
    console_out.character_device = dos::is_character_device(dos::standard_output);
}

// Redirected output is committed too, while the program's own handlers are
// still in place: on MS-DOS the text would otherwise wait in the system's
// buffers until the shell closes the file, after the program has ended, and
// a disk that refused it there would lose the whole output of a run that
// ended with 0.
void normal_end(place where) {
    if (console_out.count != 0) {
        pending = hand_over();
    }
    if (pending == 0 && !console_out.character_device) {
        pending = dos::commit(dos::standard_output);
    }
    io_check(where);
    dos::give_back_handlers();
    dos::exit_process(0);
}

void read_line(text& line, std::uint8_t max_length) {
    line.length = 0;
    if (pending != 0) {
        return;
    }
    while (line.length < max_length) {
        const int c = peek();
        if (c == end_of_input || c == carriage_return || c == ctrl_z) {
            break;
        }
        line.chars[line.length++] = static_cast<char>(c);
        take();
    }
    skip_rest_of_line();
}

std::int16_t read_number() {
    if (pending != 0) {
        return 0;
    }
    int c = peek();
    while (c != end_of_input && c != ctrl_z && c <= ' ') {
        take();
        c = peek();
    }
    char token[token_limit];
    std::uint8_t length = 0;
    while (length < token_limit && c != end_of_input && c > ' ') {
        token[length++] = static_cast<char>(c);
        take();
        c = peek();
    }
    std::int32_t value = 0;
    if (length != 0 && !convert_number_token(token, length, value)) {
        pending = not_a_number;
        return 0;
    }
    skip_rest_of_line();
    // Numbers outside the 16-bit range wrap rather than fail.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

namespace detail {

void put_text(const char* text) {
    for (; *text != '\0'; ++text) {
        put(*text);
    }
}

void put_chars(chars run) {
    for (std::uint8_t i = 0; i < run.length; ++i) {
        put(run.start[i]);
    }
}

void put_number(std::int16_t number) {
    std::uint16_t magnitude = static_cast<std::uint16_t>(number);
    if (number < 0) {
        put('-');
        magnitude = static_cast<std::uint16_t>(0u - magnitude);
    }
    char digits[5];
    std::uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count != 0) {
        put(digits[--count]);
    }
}

void put_line_end() {
    put(carriage_return);
    put(line_feed);
}

// On a character device every statement is on the screen when it ends, so
// a prompt is seen before the program waits.
void end_statement() {
    if (pending == 0 && console_out.character_device && console_out.count != 0) {
        pending = hand_over();
    }
}

} // namespace detail

bool file_exists(const text& path) {
    char pattern[dos::path_bytes + 1];
    copy_path(pattern, path);
    return dos::find_first_file(pattern);
}

void assign_path(byte_file& file, const text& path) {
    copy_path(file.path, path);
    file.open = false;
    file.opened_before = false;
}

void close_file(byte_file& file) {
    close_handle(file, dos::close_kind::for_good);
}

// A code from a failed close stays pending when the open then succeeds, and
// gives way to the open's own code when it fails.
void open_rw(byte_file& file) {
    close_handle(file, dos::close_kind::before_reopen);
    dos::handle opened = 0;
    const dos::open_kind kind = file.opened_before ? dos::open_kind::again : dos::open_kind::first;
    const dos::error_code code = dos::open_existing_rw(file.path, kind, opened);
    if (code != 0) {
        pending = code;
        return;
    }
    file.handle = opened;
    file.open = true;
    file.opened_before = true;
}

std::uint8_t read_byte(byte_file& file) {
    if (!file.open) {
        pending = file_not_open;
        return 0;
    }
    std::uint8_t value = 0;
    std::uint16_t done = 0;
    const dos::error_code code = dos::read(file.handle, &value, 1, done);
    if (code != 0) {
        pending = code;
    } else if (done == 0) {
        pending = no_byte_left;
    }
    return value;
}

void write_byte(byte_file& file, std::uint8_t value) {
    if (!file.open) {
        pending = file_not_open;
        return;
    }
    std::uint16_t done = 0;
    const dos::error_code code = dos::write(file.handle, &value, 1, done);
    if (code != 0) {
        pending = code;
    } else if (done < 1) {
        pending = dos::short_write;
    }
}

void commit_file(byte_file& file) {
    if (!file.open) {
        pending = file_not_open;
        return;
    }
    const dos::error_code code = dos::commit(file.handle);
    if (code != 0) {
        pending = code;
    }
}

void io_check(place where) {
    if (pending != 0) {
        run_error(pending, where);
    }
}

void run_error(dos::error_code code, place where) {
    close_console_streams();
    dos::give_back_handlers();
    char report[] = "Runtime error 000 at 0000:0000.\r\n";
    fill_digits(report + 17, code, 10);
    fill_digits(report + 25, where >> 16, 16);
    fill_digits(report + 30, where & 0xFFFF, 16);
    for (const char* c = report; *c != '\0'; ++c) {
        dos::direct_console_output(*c);
    }
    dos::exit_process(static_cast<std::uint8_t>(code));
}

} // namespace lmpview
