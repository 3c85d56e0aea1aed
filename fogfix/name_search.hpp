// fogfix's scan: where the first five names 0x42 "AL3" of the examined part
// of the archive begin, found by the rule of reading one byte at a time.
#pragma once

#include <cstdio>
#include <sys/types.h>

namespace fogfix {

constexpr int required_rewrites = 5;
constexpr unsigned char original_name[4] = {0x42, 0x41, 0x4C, 0x33};

// Reads the archive from its start offset to its end and notes where the
// first five names begin. Gives how many it found: fewer than five when the
// file ends first or a positioning or a read fails.
int find_names(FILE* archive, off_t (&names)[required_rewrites]);

} // namespace fogfix
