#include "console_file.hpp"
#include "dialogue.hpp"

int main() {
    lmpview::start_up();
    lmpview::perspective_dialogue();
    lmpview::normal_end(lmpview::at(3, 1));
}
