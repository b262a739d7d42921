// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, which copies the environment block into the program's own memory,
// the few INT 21h services the program uses, and two string primitives. One
// NASM source, machine.asm, implements it for both compilers; the runtime
// above is written once against this header, and the host tests stand in
// for it (tests/host/dos_host.cpp). It knows nothing of the report or its
// names.
#pragma once

#include "compiler.h"

// Open Watcom calls these as g++ -m16 -mregparm=3 does: the arguments in
// AX, DX and CX, the result in AX, every other register kept; C names.
// Two differ: copy_text (below), and end_of, which in this build changes
// ES (its pragma says so).
#if defined(__WATCOMC__)
#pragma aux machine_call "*" __parm [__ax] [__dx] [__cx] __value [__ax] __modify [__ax __cx __dx]
#endif

extern "C" {

// INT 21h function 40h: the number of bytes written, or -1 when DOS reports
// an error. Never called with size 0, which would truncate a file.
int dos_write(int handle, const char* data, unsigned size);

// INT 21h function 4400h: the handle's device information word (bit 7 set
// for a character device, then bit 5 set for raw mode), or 0, as for a
// file, when DOS reports an error. Unsigned: the word has bit 15 set for
// many devices.
unsigned dos_device_info(int handle);

// The environment block ("NAME=value\0" entries ended by an empty one), as
// the start-up copied it into the program's own memory; an empty block
// when DOS gave the program none.
const char* dos_environment();

// The free memory between the copy of the environment and the stack's
// reserve: at least least_buffered bytes (below), from dos_free_start() up
// to dos_free_end().
char* dos_free_start();
char* dos_free_end();

// INT 21h function 4Ch.
ORVIK_NORETURN void dos_exit(int code);

// Where the NUL that ends text is. REPNE SCASB, a step a byte: it reads
// the bytes it passes and the NUL.
const char* end_of(const char* text);

// Text copied in text mode, a few steps a byte whatever the bytes, to
// text_at. A byte above text_last_looked_at is copied as it is; one at or
// below it as its entry in text_kinds says: text_copied, as it is;
// text_line_end, after a CR; text_left_out, not at all; any other kind
// stops the copy before it. `pairs` is 1 or more: the copy ends once it has
// copied that many bytes of text, each of which makes one byte or two, so
// the caller gives it half the room it has. A byte left out writes nothing
// and uses none of it. So each call ends in one of three ways: it ends a
// text at its NUL, it stops at another byte the runtime must act on, or it
// has filled `pairs` bytes or more, at least half the room it was given.
// Gives where in text it stopped; text_at is moved past what it wrote.
// What each byte means is the runtime's, which owns both variables.
const char* copy_text(const char* text, unsigned pairs);
extern char* text_at;
extern unsigned char text_kinds[];

}  // extern "C"

// The bytes copy_text looks at, and their kinds: text_kinds.h, which
// machine.asm reads too, so that the two sides cannot differ. A line end
// comes first: its CR LF then costs the fewest steps of any byte the copy
// looks at. The runtime's own kinds, which stop the copy, are text_end (a
// NUL, or a format's '%') and ctrl_z_unknown (the first Ctrl-Z, before DOS
// is asked what handle 1 is).
#define TEXT_BYTE(name, value) const unsigned char name = value;
#include "text_kinds.h"
#undef TEXT_BYTE

// The sizes the program is built to: com_sizes.h, which machine.asm, CMake
// and the tests read too, so that each is stated once.
//   most_buffered   the output buffer at its largest: a 32,000-byte value
//                   goes out in a few writes, and a write's count stays
//                   below 8000h, which dos_write's result could not tell
//                   from an error;
//   least_buffered  the free memory the start-up asks for above the copy
//                   of the environment: the output buffer at its least,
//                   so that the report fits in little memory; the buffer
//                   takes whatever more there is, up to most_buffered;
//   stack_reserve   below SP, kept for the stack: a run's own calls, and
//                   what DOS and the BIOS take at an interrupt;
//   deepest_stack   the deepest below the top of memory the tests let the
//                   stack go, well within the reserve;
//   most_com_bytes_8086, most_com_bytes_386
//                   the most each build's file may hold.
#define COM_SIZE(name, value) const unsigned name = value;
#include "com_sizes.h"
#undef COM_SIZE

#if defined(__WATCOMC__)
#pragma aux (machine_call) dos_write
#pragma aux (machine_call) dos_device_info
#pragma aux (machine_call) dos_environment
#pragma aux (machine_call) dos_free_start
#pragma aux (machine_call) dos_free_end
#pragma aux (machine_call) dos_exit __aborts
// Sets ES to DS, which it need not keep: the default lets any function
// change ES.
#pragma aux (machine_call) end_of __modify [__ax __cx __dx __es]
// Called once for each text the report prints: its arguments come in SI
// and CX, and the registers it uses are the caller's to keep, which spares
// an 8088 some 100 clocks a call.
#pragma aux copy_text "*" __parm [__si] [__cx] __value [__ax] __modify [__ax __bx __cx __dx __si __di __es]
#pragma aux text_at "*"
#pragma aux text_kinds "*"
#endif
