/*
 * Backs the dos services with one global file in memory, so that code calling them runs without a
 * disk. An open rewinds the shared position, and reads and writes of the demo move it forward.
 * Each commit of the demo stores the number of writes so far, and each close for good the number
 * of commits, so a test can check order as well as content.
 */
#include "fake_dos_services.hpp"

#include <cstdlib>

#include "dos_services.hpp"

namespace fake_dos {
demo_file demo;
}

namespace dos {

namespace {
constexpr handle demo_handle = 7;
}

error_code open_existing_rw(const char*, open_kind, handle& opened) {
    ++fake_dos::demo.opens;
    fake_dos::demo.position = 0;
    opened = demo_handle;
    return 0;
}

error_code read(handle from, void* buffer, std::uint16_t, std::uint16_t& done) {
    done = 0;
    auto& demo = fake_dos::demo;
    if (from != demo_handle) {
        return 0;
    }
    // Logged before the end is tested, so a read at the end, which leaves done at 0, is recorded
    // too.
    demo.read_offsets.push_back(demo.position);
    if (demo.position < demo.bytes.size()) {
        *static_cast<std::uint8_t*>(buffer) = demo.bytes[demo.position++];
        done = 1;
    }
    return 0;
}

error_code write(handle to, const void* buffer, std::uint16_t count, std::uint16_t& done) {
    done = count;
    auto& demo = fake_dos::demo;
    if (to == demo_handle) {
        const std::uint8_t value = *static_cast<const std::uint8_t*>(buffer);
        demo.writes.emplace_back(demo.position, value);
        // at throws past the last byte, so a write can replace bytes but never lengthen the demo.
        demo.bytes.at(demo.position++) = value;
    }
    return 0;
}

error_code commit(handle which) {
    if (which == demo_handle) {
        fake_dos::demo.commits.push_back(fake_dos::demo.writes.size());
    }
    return 0;
}

error_code close(handle, close_kind kind) {
    ++fake_dos::demo.closes;
    if (kind == close_kind::for_good) {
        fake_dos::demo.closes_for_good.push_back(fake_dos::demo.commits.size());
    }
    return 0;
}

bool find_first_file(const char*) {
    return true;
}
bool is_character_device(handle) {
    return false;
}
void direct_console_output(char) {}
void take_over_handlers(void (*)()) {}
void give_back_handlers() {}
[[noreturn]] void exit_process(std::uint8_t) {
    std::abort();
}

} // namespace dos
