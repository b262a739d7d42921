// The DOS layer's runtime: platform.h for ORVIK.COM, in plain C++ written
// once for both compilers above the machine side (machine.h), in three
// files: the formatter (format.cpp), the environment (environment.cpp) and
// standard output (output.cpp). It touches no hardware itself, so it builds and runs
// on the host as well; this header is what its files share and what its
// host tests use beyond platform.h.
#pragma once

#include "compiler.h"
#include "machine.h"

// The value in an environment block (entries "NAME=value\0", ended by an
// empty entry) for name, or nullptr. The name must match whole, case
// respected, and be followed at once by '='; the first match wins. A plain
// scan, for any name.
const char* find_entry(const char* block, const char* name);

// Forgets what the first lookup learnt of the environment, as a new run
// would start: for the host tests, which make many runs in one process.
void forget_environment();

// Standard output in text mode, each LF as CR LF: text up to its NUL, and
// when stop is '%' (a format's own text) up to its first '%' as well; any
// other stop is taken for NUL. Gives where it stopped.
const char* put_text(const char* text, char stop);

// Forgets the output's buffer and what it learnt of handle 1, as a new run
// would start: for the host tests.
void forget_output();

// Writes what is still buffered. When DOS reports an error, or not even a
// byte more fits, says so once on standard error and gives exit status 1;
// otherwise 0.
int end_output();
