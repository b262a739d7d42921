// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, the few INT 21h services the program uses and reads of memory
// outside its own segment. It calls nothing above it; dos_runtime.cpp builds
// platform.h on these, and the host tests stand in for them.
#pragma once

// INT 21h function 40h: the number of bytes written, or -1 when DOS
// reports an error. Never called with size 0, which would truncate a file.
int dos_write(int handle, const char* data, unsigned size);

// INT 21h function 4400h: the handle's device information word (bit 7 set
// for a character device, then bit 5 set for raw mode), or -1 when DOS
// reports an error.
int dos_device_info(int handle);

// One byte of a string that may lie outside the program's own segment
// (an environment value): see far_string in dos_machine.cpp.
char peek(const char* p);

// The address just past the NUL that ends the string at p, a far string
// outside the program's own segment (an environment entry). The CPU's string
// scan finds it, without a call a byte; the string must end in its segment.
const char* skip_string(const char* p);

// The environment block ("NAME=value\0" entries ended by an empty one), or
// nullptr when the program has none.
const char* dos_environment();

// INT 21h function 4Ch.
[[noreturn]] void dos_exit(int code);
