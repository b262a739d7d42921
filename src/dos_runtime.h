// The DOS layer's runtime: a printf for what the report formats, the
// environment-block scan and text-mode output through a small buffer.
// None of it touches the machine directly, so it builds and is tested on the
// host as well; the machine side lives in dos.cpp.
#pragma once

// Machine side, provided by dos.cpp (and by a stand-in in the host tests).

// INT 21h function 40h: the number of bytes written, or -1 when DOS
// reports an error. Never called with size 0, which would truncate a file.
int dos_write(int handle, const char* data, unsigned size);

// One byte of a string that may lie outside the program's own segment
// (an environment value): see far_string in dos.cpp.
char peek(const char* p);

// Runtime side.

// The value in an environment block (entries "NAME=value\0", ended by an
// empty entry) for name, or nullptr. The name must match whole, case
// respected, and be followed at once by '='; the first match wins.
const char* find_entry(const char* block, const char* name);

// Writes what is still buffered. On a failed or short write, says so once
// on standard error and gives exit status 1; otherwise 0.
int end_output();
