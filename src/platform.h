// What the report needs from the system it runs on. Each platform layer
// (the C library on Linux, DOS services in ORVIK.COM) implements exactly this.
#pragma once

#include "compiler.h"

#include <stddef.h>

// Formatted output to standard output. Understands what the report uses:
// %s and %d, a field width and the '-' flag, padding with blanks.
void print(const char* format, ...) ORVIK_PRINTF(1, 2);

// The same formatting into buf, always terminated and cut to fit size.
void format_into(char* buf, size_t size, const char* format, ...) ORVIK_PRINTF(3, 4);

// The value of the environment entry "name=value", or nullptr when there is
// none. Names match whole and case-sensitively; the first entry wins; an entry
// with nothing after its '=' gives "". The value stays where it is.
const char* lookup(const char* name);

// Ends the process: exit status 0 once all output is written, 1 (with one
// line on standard error) if any of it could not be written.
ORVIK_NORETURN void finish();
