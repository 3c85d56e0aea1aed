#pragma once

#include <cstdio>

// Finds the first five names 0x42 "AL3" from the start offset to the end of
// the open archive and overwrites each with "IFOG". All or nothing: nothing
// is written unless five are found. Returns the number of names rewritten,
// 5 only when every one was positioned and written without error and all
// five are committed to the disk; the stream stays open.
int scan_and_rewrite(FILE* archive);
