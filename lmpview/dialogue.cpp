/*
 * Runs the conversation as a loop of passes, each of which asks for a name, reports on that demo
 * and writes the chosen perspective. The console steps are each followed by a check under their
 * own place, and since failures never return, a later step can rely on the earlier ones. A pass
 * gives true to ask for another file and false to end the run. The demo's position is shared state
 * behind the demo_header calls, so their order matters: open, count, read, seek, write.
 */
#include "dialogue.hpp"

#include "console_file.hpp"
#include "demo_header.hpp"

namespace lmpview {

namespace {

// The checks of the dialogue, as named in failure reports.
constexpr std::uint16_t part = 1;
constexpr place after_opening_blank = at(part, 1);
constexpr place after_name_request = at(part, 2);
constexpr place after_exit_hint = at(part, 3);
constexpr place after_name_prompt = at(part, 4);
constexpr place after_name_read = at(part, 5);
constexpr place after_not_found_blank = at(part, 6);
constexpr place after_not_found = at(part, 7);
constexpr place after_not_found_trailer = at(part, 8);
constexpr place after_count_blank = at(part, 9);
constexpr place after_count_line = at(part, 10);
constexpr place after_count_trailer = at(part, 11);
constexpr place after_current_line = at(part, 12);
constexpr place after_current_trailer = at(part, 13);
constexpr place after_choice_request = at(part, 14);
constexpr place after_menu = at(part, 15);
constexpr place after_choice_prompt = at(part, 16);
constexpr place after_choice_read = at(part, 17);
constexpr place after_invalid = at(part, 18);
constexpr place after_too_few = at(part, 19);
constexpr place after_written_blanks = at(part, 20);
constexpr place after_written = at(part, 21);
constexpr place after_written_trailer = at(part, 22);
constexpr place after_terminating = at(part, 23);

const char* const colours[] = {"GREEN", "INDIGO", "BROWN", "RED"};

// The menu for n players is the first menu_lengths[n - 1] characters.
const char menu[] = "(1) Green   (2) Indigo   (3) Brown   (4) Red";
// With two players, menu_lengths[1] is 22, which cuts the menu right after "(2) Indigo". A change
// to the menu text needs these lengths counted again.
const std::uint8_t menu_lengths[] = {9, 22, 34, 44};

// A line of the dialogue and the check right after it.
void line(const char* text, place where) {
    show_line(text);
    io_check(where);
}

void empty_line(place where) {
    show_line();
    io_check(where);
}

// Both return false when the user asks to end the run.
bool edit_one_demo(const text& name) {
    open_demo(name);
    const std::int16_t count = count_perspectives();
    empty_line(after_count_blank);
    show_line("LMP file contains ", count, " perspectives.");
    io_check(after_count_line);
    empty_line(after_count_trailer);

    const std::uint8_t current = read_perspective();
    // The byte can hold any value, and only 0 to 3 have an entry in colours; for others the line
    // is left out but the blank line still follows.
    if (current < 4) {
        show_line("LMP Perspective is currently ", colours[current], ".");
        io_check(after_current_line);
    }
    empty_line(after_current_trailer);

    // Reading the perspective left the position past offset 8, so the demo is opened again and
    // read up to it. Nothing until the write may move that position.
    seek_perspective();
    line("Please enter perspective you wish the LMP to be.", after_choice_request);
    // A count of 0 would index before the start of menu_lengths.
    if (count >= 1) {
        show_line(chars{menu, menu_lengths[count - 1]});
        io_check(after_menu);
    }
    show_prompt("Enter value: ");
    io_check(after_choice_prompt);
    const std::int16_t choice = read_number();
    io_check(after_choice_read);

    // The range is tested before the count, so 0 and 5 are invalid even
    // for a demo without players.
    if (choice < 1 || choice > 4) {
        line("Invalid value.", after_invalid);
        return false;
    }
    // The count stops at the first absent player: flags 1, 1, 0, 1 give 2, so choice 4 is refused
    // here although player 4 is present.
    if (count < choice) {
        line("Error:  Not Enough Perspectives In LMP", after_too_few);
        return false;
    }
    write_perspective(choice);
    for (int i = 0; i < 2; ++i) {
        empty_line(after_written_blanks);
    }
    line("Perspective written.", after_written);
    for (int i = 0; i < 3; ++i) {
        empty_line(after_written_trailer);
    }
    return true;
}

bool one_pass() {
    empty_line(after_opening_blank);
    line("Please enter the filename of the LMP you wish to change:", after_name_request);
    line("<CR> to exit program.", after_exit_hint);
    show_prompt("Filename (Full Path if not current dir): ");
    io_check(after_name_prompt);
    text name;
    read_line(name, text_capacity);
    io_check(after_name_read);
    if (name.length == 0) {
        return false;
    }
    // A missing file does not end the run; true brings the name request again.
    if (!file_exists(name)) {
        empty_line(after_not_found_blank);
        line("File Not Found.", after_not_found);
        empty_line(after_not_found_trailer);
        return true;
    }
    return edit_one_demo(name);
}

} // namespace

void perspective_dialogue() {
    while (one_pass()) {
    }
    // A refused choice leaves the demo open, and closing it before the last line lets a failed
    // close still be reported.
    close_demo();
    line("Program terminating.....", after_terminating);
}

} // namespace lmpview
