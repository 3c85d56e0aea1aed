#include "console_file.hpp"
#include "dialogue.hpp"
#include "usage.hpp"

int main(int argc, char** argv) {
    lmpview::start_up();
    if (lmpview::asks_for_usage(argc, argv)) {
        lmpview::show_usage();
    } else {
        lmpview::perspective_dialogue();
    }
    lmpview::normal_end(lmpview::at(3, 1));
}
