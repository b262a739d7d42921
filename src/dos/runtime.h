// The DOS layer's runtime: platform.h for ORVIK.COM, written once on the
// machine side (machine.h) for both compilers, in three files: the
// formatter (format.cpp), the environment (environment.cpp) and standard
// output (output.cpp). It touches no hardware itself, so it builds and runs
// on the host as well; this header is what its files share and what its
// host tests use beyond platform.h.
#pragma once

#include "compiler.h"
#include "machine.h"

// platform.h speaks of values as const char*: the report only hands them
// back to print, which takes them for what they are.
inline const char* for_report(FarString value)
{
    return reinterpret_cast<const char*>(value);
}

// The value in an environment block (entries "NAME=value\0", ended by an
// empty entry) for name, or nullptr. The name must match whole, case
// respected, and be followed at once by '='; the first match wins. A plain
// scan, for any name.
FarString find_entry(FarString block, const char* name);

// Forgets what the first lookup read of the environment, as a new run
// would start: for the host tests, which make many runs in one process.
void forget_environment();

// Standard output in text mode, each LF as CR LF: length bytes of text, or
// count blanks.
void write_text(FarString text, unsigned length);
void write_blanks(unsigned count);

// Writes what the buffer holds so far.
void flush_output();

// While capture_at is not nullptr, what would go to standard output goes
// to capture_at as it is, cut at capture_end, and capture_at moves on:
// format_into's way of sharing the formatter, a few stores instead of calls
// for each of the report's 32 names.
extern char* capture_at;
extern char* capture_end;

// Writes what is still buffered. On a failed or short write, says so once
// on standard error and gives exit status 1; otherwise 0.
int end_output();
