// The few spellings that differ between the compilers this source is built
// with: g++ (Linux, and ORVIK.COM's 386 build) and Open Watcom's older C++
// (ORVIK.COM's 8086 build). Everything else is written once, in what both
// accept: no constexpr, auto, range-for or brace initialisation.
#pragma once

#if defined(__WATCOMC__)
// Any function may change AX, BX, CX, DX and ES: Open Watcom's own
// convention keeps all but AX, and an 8088 spends 27 clocks on each
// register a function saves and restores. (g++'s keeps BX as well, and
// so does the machine side for both, but for copy_text in this build,
// whose pragma in machine.h says what it changes.) Its headers come
// first: the default reaches their declarations too, and they do not take
// it.
#include <stdarg.h>
#include <stddef.h>
#pragma aux default __modify [__ax __bx __cx __dx __es]
#define ORVIK_NORETURN __declspec(noreturn)
#define ORVIK_PRINTF(format_index, first_argument)
// It inlines a function called once, however large, and the caller then
// saves the registers the callee's work needs on each of its own calls.
// A file that says ORVIK_NO_INLINING gets no function inlined (what the
// pragma says last holds for the whole file).
#define ORVIK_NO_INLINING _Pragma("inline_depth(0)")
// Its nullptr works in some places only, and only with -zastd=c++0x.
#define nullptr 0
#else
#define ORVIK_NORETURN [[noreturn]]
#define ORVIK_NO_INLINING
#define ORVIK_PRINTF(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#endif
