// File offsets are 32-bit here: long is 32 bits in the real-mode build.
#pragma once

typedef long off_t;
