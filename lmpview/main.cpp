/*
 * Answers a command-line request, or else holds the dialogue.
 */
#include "console_file.hpp"
#include "dialogue.hpp"
#include "usage.hpp"

int main(int argc, char** argv) {
    lmpview::start_up();
    if (!lmpview::answered_request(argc, argv)) {
        lmpview::perspective_dialogue();
    }
    // An answered request ends here too.
    lmpview::normal_end(lmpview::at(3, 1));
}
