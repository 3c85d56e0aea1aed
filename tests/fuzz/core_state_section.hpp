// Forced in front of every lmpview core file the dialogue fuzzer compiles:
// the core's variables go to sections of their own, so that before each run
// the harness can give them the values a freshly loaded program has. A
// section named like an identifier also gets the linker's __start_ and
// __stop_ symbols.
#pragma once

#pragma clang section bss = "lmpview_bss" data = "lmpview_data"
