// The machine side of ORVIK.COM, the bottom of the DOS layer: the start-up
// code, which copies the environment block into the program's own memory,
// the few INT 21h services the program uses, and one string primitive. One
// NASM source, machine.asm, implements it for both compilers; the runtime
// above is written once against this header, and the host tests stand in
// for it (tests/dos_host.cpp). It knows nothing of the report or its names.
#pragma once

#include "compiler.h"

// Open Watcom calls these as g++ -m16 -mregparm=3 does: the arguments in
// AX, DX and CX, the result in AX, every other register kept; C names.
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

// The free memory between the copy of the environment and the stack: at
// least 256 bytes, from dos_free_start() up to dos_free_end().
char* dos_free_start();
char* dos_free_end();

// INT 21h function 4Ch.
ORVIK_NORETURN void dos_exit(int code);

// Where the NUL that ends text is. REPNE SCASB, a step a byte: it reads
// the bytes it passes and the NUL.
const char* end_of(const char* text);

}  // extern "C"

#if defined(__WATCOMC__)
#pragma aux (machine_call) dos_write
#pragma aux (machine_call) dos_device_info
#pragma aux (machine_call) dos_environment
#pragma aux (machine_call) dos_free_start
#pragma aux (machine_call) dos_free_end
#pragma aux (machine_call) dos_exit __aborts
#pragma aux (machine_call) end_of
#endif
