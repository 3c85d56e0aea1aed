// lmpview's MS-DOS services over the in-memory world of the dialogue
// fuzzer. exit_process jumps back to the harness instead of ending.
#include "dos_services.hpp"
#include "fuzz_world.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace dos {

namespace {

// Kept outside the world, so a new run does not clear it; give_back_handlers does.
void (*ctrl_c_end_call)();

// Counts the call and says how it is to fail, if this is the one.
fuzz_world::fault_kind next_call() {
    fuzz_world::world& w = fuzz_world::current();
    ++w.calls;
    if (w.calls != w.fault_at || w.fault == fuzz_world::fault_kind::none) {
        return fuzz_world::fault_kind::none;
    }
    // Ctrl-C is left unmarked here because it takes effect only where next_console_call finds a
    // handler; on a file call, or with no handler in place, it is dropped.
    w.fault_happened = w.fault != fuzz_world::fault_kind::ctrl_c;
    return w.fault;
}

// Ctrl-C is noticed where the program waits or writes at the console, and
// only while the program's handler is in place.
fuzz_world::fault_kind next_console_call() {
    const fuzz_world::fault_kind fault = next_call();
    if (fault == fuzz_world::fault_kind::ctrl_c && ctrl_c_end_call != nullptr) {
        fuzz_world::current().fault_happened = true;
        ctrl_c_end_call();
    }
    return fault;
}

// The one-letter names of the world, in either case as on MS-DOS.
bool is_name(const char* pattern, const char* name) {
    // Setting bit 0x20 makes 'D' (0x44) and 'd' (0x64) equal. An empty pattern gives 0x20, which
    // is no letter, so pattern[1] past its end is not read.
    return (pattern[0] | 0x20) == (name[0] | 0x20) && pattern[1] == '\0';
}

fuzz_world::open_file* find(handle which) {
    for (fuzz_world::open_file& file : fuzz_world::current().open_files) {
        if (file.handle == which) {
            return &file;
        }
    }
    return nullptr;
}

} // namespace

error_code open_existing_rw(const char* path, open_kind, handle& opened) {
    fuzz_world::world& w = fuzz_world::current();
    if (next_call() == fuzz_world::fault_kind::error) {
        return w.fault_code;
    }
    if (is_name(path, fuzz_world::read_only_name)) {
        return access_denied;
    }
    if (!is_name(path, fuzz_world::demo_name)) {
        return file_not_found;
    }
    // A closed handle's number is not given out again, so a second close of it finds nothing and
    // is noticed.
    opened = w.next_handle++;
    w.open_files.push_back({opened, 0});
    w.most_open_files = std::max(w.most_open_files, w.open_files.size());
    return 0;
}

error_code read(handle from, void* buffer, std::uint16_t count, std::uint16_t& done) {
    fuzz_world::world& w = fuzz_world::current();
    done = 0;
    const fuzz_world::fault_kind fault = from == standard_input ? next_console_call() : next_call();
    if (fault == fuzz_world::fault_kind::error) {
        return w.fault_code;
    }
    // Success with no bytes moved, which a reader cannot tell from the end of the input.
    if (fault == fuzz_world::fault_kind::short_transfer) {
        return 0;
    }
    if (from == standard_input) {
        // With 3 bytes left and a count of 128, done is 3; with none left it is 0 and still a
        // success, which is how the end shows.
        done = static_cast<std::uint16_t>(
            std::min<std::size_t>(count, w.input.size() - w.input_position));
        std::memcpy(buffer, w.input.data() + w.input_position, done);
        w.input_position += done;
        return 0;
    }
    fuzz_world::open_file* const file = find(from);
    if (file == nullptr) {
        return invalid_handle;
    }
    if (file->position < w.demo.size()) {
        done = static_cast<std::uint16_t>(
            std::min<std::size_t>(count, w.demo.size() - file->position));
        std::memcpy(buffer, w.demo.data() + file->position, done);
        file->position += done;
    }
    return 0;
}

error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    fuzz_world::world& w = fuzz_world::current();
    done = 0;
    const fuzz_world::fault_kind fault = to == standard_output ? next_console_call() : next_call();
    if (fault == fuzz_world::fault_kind::error) {
        return w.fault_code;
    }
    if (fault == fuzz_world::fault_kind::short_transfer) {
        return 0;
    }
    const auto* const bytes = static_cast<const std::uint8_t*>(buffer);
    if (to == standard_output) {
        w.output.append(reinterpret_cast<const char*>(bytes), count);
        done = count;
        return 0;
    }
    fuzz_world::open_file* const file = find(to);
    if (file == nullptr) {
        return invalid_handle;
    }
    // Reads and writes share the handle's position: after a read of 8 bytes, a one-byte write
    // lands at offset 8. Logging each byte also shows writes that leave the demo's contents the
    // same.
    for (std::uint16_t i = 0; i < count; ++i, ++file->position) {
        if (file->position >= w.demo.size()) {
            w.demo.resize(file->position + 1);
        }
        w.demo[file->position] = bytes[i];
        w.writes.push_back({file->position, bytes[i]});
    }
    done = count;
    return 0;
}

error_code commit(handle which) {
    fuzz_world::world& w = fuzz_world::current();
    // Standard output has no entry in open_files, so it is let through by name. An unknown handle
    // returns before next_call and does not use up a call number.
    if (which != standard_output && find(which) == nullptr) {
        return invalid_handle;
    }
    if (next_call() == fuzz_world::fault_kind::error) {
        return w.fault_code;
    }
    // The sizes reached so far mark what is committed; after a failed commit the old marks stay,
    // so newer text or writes remain uncommitted.
    if (which == standard_output) {
        w.committed_output = w.output.size();
    } else {
        w.committed_writes = w.writes.size();
    }
    return 0;
}

error_code close(handle which, close_kind) {
    fuzz_world::world& w = fuzz_world::current();
    fuzz_world::open_file* const file = find(which);
    if (file == nullptr) {
        w.closed_unknown_handle = true;
        return invalid_handle;
    }
    // The entry goes before the fault is asked for: a close that reports failure has still
    // released the handle, as a repeated close would show.
    w.open_files.erase(w.open_files.begin() + (file - w.open_files.data()));
    return next_call() == fuzz_world::fault_kind::error ? w.fault_code : 0;
}

bool find_first_file(const char* pattern) {
    return is_name(pattern, fuzz_world::demo_name) || is_name(pattern, fuzz_world::read_only_name);
}

bool is_character_device(handle which) {
    return which == standard_output && fuzz_world::current().output_is_device;
}

void direct_console_output(char character) {
    fuzz_world::current().output.push_back(character);
}

void take_over_handlers(void (*ctrl_c_end)()) {
    ctrl_c_end_call = ctrl_c_end;
    fuzz_world::current().handlers_taken = true;
}

void give_back_handlers() {
    ctrl_c_end_call = nullptr;
    fuzz_world::current().handlers_given_back = true;
}

void exit_process(std::uint8_t return_code) {
    fuzz_world::world& w = fuzz_world::current();
    w.exit_status = return_code;
    // The harness must still be inside the function that called setjmp on at_exit. The jump runs
    // no destructors, so the frames it leaves must not hold objects that need one; value 1 sends
    // the harness on to its checks.
    std::longjmp(w.at_exit, 1);
}

} // namespace dos
