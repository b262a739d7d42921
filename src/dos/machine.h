// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, the few INT 21h services the program uses, and the string
// primitives that read the environment, which lies outside the program's
// own segment. One NASM source, machine.asm, implements it for both
// compilers; the runtime above is written once against this header, and
// the host tests stand in for it (tests/dos_host.cpp). It knows nothing of
// the report or its names.
#pragma once

#include "compiler.h"

// A far string: text that may lie in the environment's segment rather than
// the program's own. It is named by a 16-bit offset in both builds: from
// 8000h up, byte p - 8000h of the environment's segment (a window that
// holds the 32,768 bytes a DOS environment can have, its last at FFFFh);
// below 8000h, the program's own memory, all of which the start-up keeps
// there, its stack included. (On the host, tests/dos_host.cpp takes it for
// a plain pointer.) A far string is only moved along within its text
// (p + n), tested against nullptr, and handed to the calls below; its
// bytes are not the runtime's to read. FarByte is an empty type, one byte
// long, which nothing converts to a char, so *p does not compile. It
// costs nothing: a pointer, passed as one.
struct FarByte {
};
typedef const FarByte* FarString;

// The program's own text as a far string, for the calls that take either.
inline FarString as_far(const char* text)
{
    return reinterpret_cast<FarString>(text);
}

// Open Watcom calls these as g++ -m16 -mregparm=3 does: the arguments in
// AX, DX and CX, the result in AX, every other register kept; C names.
#if defined(__WATCOMC__)
#pragma aux machine_call "*" __parm [__ax] [__dx] [__cx] __value [__ax] __modify [__ax __cx __dx]
#endif

extern "C" {

// INT 21h function 40h: the number of bytes written, or -1 when DOS reports
// an error. Never called with size 0, which would truncate a file.
int dos_write(int handle, FarString data, unsigned size);

// INT 21h function 4400h: the handle's device information word (bit 7 set
// for a character device, then bit 5 set for raw mode), or 0, as for a
// file, when DOS reports an error. Unsigned: the word has bit 15 set for
// many devices.
unsigned dos_device_info(int handle);

// The environment block ("NAME=value\0" entries ended by an empty one), or
// nullptr when the program has none.
FarString dos_environment();

// INT 21h function 4Ch.
ORVIK_NORETURN void dos_exit(int code);

// One byte of a far string.
char peek(FarString p);

// How many bytes of p come before the first stop byte, when there is one
// among the first most bytes; most otherwise. REPNE SCASB: it reads the
// bytes it passes and the stop byte.
unsigned span(FarString p, unsigned most, char stop);

// Copies size bytes of from into the program's memory at to: REP MOVSB.
void far_copy(char* to, FarString from, unsigned size);

// The value of the next entry of an environment block worth a look, from
// *at on, what follows the first '=' of its head; or nullptr at the empty
// entry that ends the block. *at moves past the entry, or to that empty
// one. Passed over on the way: entries of fewer than
// shortest bytes before their NUL; those whose head, their first bytes up
// to head_size or to their NUL, is the head of the entry remembered
// entries before them (the same entry again, or a run that repeats every
// two or four); and those with no '=' among the head_size bytes of their
// head (past a short entry's NUL, bytes of earlier ones), whose names are
// longer than a head holds. Each byte of the block is read once.
//
// heads, heads_size bytes, all zero before the first call and kept from
// one call to the next, remembers the last entries' heads; last_head gives
// the one of the entry returned.
const unsigned head_size = 8;
const unsigned remembered = 4;   // a power of two
const unsigned heads_size = 2 + remembered * head_size;
FarString next_entry(FarString* at, char* heads, unsigned shortest);

inline const char* last_head(const char* heads)
{
    return heads + 2 + heads[0];
}

}  // extern "C"

#if defined(__WATCOMC__)
#pragma aux (machine_call) dos_write
#pragma aux (machine_call) dos_device_info
#pragma aux (machine_call) dos_environment
#pragma aux (machine_call) dos_exit __aborts
#pragma aux (machine_call) peek __value [__al]
#pragma aux (machine_call) span
#pragma aux (machine_call) far_copy
#pragma aux (machine_call) next_entry
#endif
