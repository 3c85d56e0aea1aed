// The end of a process, where main's return also leads: MS-DOS function 4Ch
// with the low eight bits of status as the return code.
#pragma once

extern "C" [[noreturn]] void dos_end_process(int status);
