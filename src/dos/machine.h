// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, the few INT 21h services the program uses and the reads of memory
// outside its own segment. One file a compiler implements it, start-up
// included: machine_gcc.cpp for g++'s 386 build, machine_watcom.asm for Open
// Watcom's 8086 build. The runtime above is written once against this
// header, and the host tests stand in for it (tests/dos_host.cpp).
//
// A far string is a const char* that may name memory outside the program's
// own segment: the environment block and its values. How a pointer names
// another segment is the machine file's own affair; above this header such
// a pointer is only moved along (p + n) and handed back to the calls below,
// never read directly.
#pragma once

#include "compiler.h"

// C names: the 8086 build writes these in assembly.
extern "C" {

// INT 21h function 40h: the number of bytes written, or -1 when DOS reports
// an error. data is a far string. Never called with size 0, which would
// truncate a file.
int dos_write(int handle, const char* data, unsigned size);

// INT 21h function 4400h: the handle's device information word (bit 7 set
// for a character device, then bit 5 set for raw mode), or 0, as for a
// file, when DOS reports an error. Unsigned: the word has bit 15 set for
// many devices.
unsigned dos_device_info(int handle);

// The environment block ("NAME=value\0" entries ended by an empty one), as
// a far string, or nullptr when the program has none.
const char* dos_environment();

// INT 21h function 4Ch.
ORVIK_NORETURN void dos_exit(int code);

// One byte of a far string.
char peek(const char* p);

// How many bytes of the far string p come before the first stop byte, when
// there is one among the first most bytes; most otherwise. The CPU's string
// scan does it, without a call a byte.
unsigned span(const char* p, unsigned most, char stop);

// The names worth a closer look are shortest_name to longest_name bytes
// long (PATH to CPMPATH); name_room holds one and its terminating NUL.
const unsigned shortest_name = 4;
const unsigned longest_name = 7;
const unsigned name_room = longest_name + 1;

// Searches the environment entries from p, the start of one, for the first
// whose name is shortest_name to longest_name bytes long, ended by '=', and
// not the name already in name: the caller has decided on that one, and a
// flood of the same name costs no more than the CPU's string instructions.
// Copies that name, NUL-terminated, to name, leaves p at the start of the
// entry after it and returns the address of its value; nullptr once the
// block ends. Each byte is read once, and the entries passed over cost no
// call a byte and no call an entry.
const char* next_name(const char*& p, char* name);

}  // extern "C"
