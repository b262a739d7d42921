// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, the few INT 21h services the program uses, the reads of memory
// outside its own segment and the one pass over the environment, which has
// to run at the string instructions' speed on any block a user can make, so
// it tells the report's names apart itself. One file a compiler implements
// it, start-up included: machine_gcc.cpp for g++'s 386 build,
// machine_watcom.asm for Open Watcom's 8086 build. The runtime above is
// written once against this header, and the host tests stand in for it
// (tests/dos_host.cpp).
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

// Copies size bytes of the far string from to the program's own memory at
// to, by the CPU's string move.
void far_copy(char* to, const char* from, unsigned size);

// The report's names, each with a slot of its own: USER1 to USER32, the
// number from 1 to 32 written without a leading zero, in 1 to 32; CPMPATH
// in 33 and PATH in 34. Slot 0 stands for every other name.
const unsigned max_user = 32;
const unsigned cpmpath_slot = max_user + 1;
const unsigned path_slot = max_user + 2;
const unsigned slots = path_slot + 1;

// The slot of a name, a far string, from its bytes alone: no list of names
// is made or searched.
unsigned name_slot(const char* name);

// One pass over the environment block: for each slot from 1 up, the value
// of the first entry whose name has it, as a far string, goes into
// values[slot], which must be nullptr before. The pass ends with the block,
// or as soon as every slot has its value. The CPU's string scan finds each
// entry's end, and only an entry long enough to hold "PATH=" has its first
// bytes looked at again, in place and in order, up to the first that cannot
// belong to a name with a slot: at most 8 of them, and no call an entry.
void first_values(const char* block, const char** values);

}  // extern "C"
