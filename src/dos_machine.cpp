// The machine side of ORVIK.COM (see dos_machine.h): the start-up code, the
// few INT 21h services the program uses and reads from the environment
// block, which lies in a segment of its own.
//
// g++ -m16 emits 386 code that runs in real mode: pointers are 32 bits wide
// and every near address fits in the low 16. A string outside the program's
// segment is named by a pointer holding its segment in the high 16 bits and
// its offset in the low 16; peek() reads either kind.
#include "dos_machine.h"

#include <stdint.h>

// DOS enters a .COM at offset 100h with CS = DS = ES = SS and SP at the top
// of the segment; the linker script puts this section first. The checks are
// 8086 code: they have to run on the machines they turn away.
asm(R"(
    .pushsection .startup, "ax"
    .code16
    .globl _start
_start:
    cld
    # DOS 1 answers function 30h with AL = 0 and refuses every function
    # above 2Eh, write and exit included, returning as if nothing happened.
    # What it does have: function 09h to print and INT 20h to end (CS is the
    # PSP in a .COM). This comes first, since the CPU check's own message
    # needs DOS 2, and an 8086 is the likeliest machine to run DOS 1.
    movb    $0x30, %ah
    int     $0x21
    cmpb    $2, %al
    jae     .Ldos2
    movw    $need_dos2, %dx
    movb    $0x09, %ah
    int     $0x21
    int     $0x20

.Ldos2:
    # Try FLAGS bits 12-15 as 0111. An 8086 or 186 reads bit 15 back as 1; a
    # 286 in real mode reads bits 12-14 as 0. A 386 keeps at least NT (bit
    # 14), even in virtual-8086 mode, where IOPL cannot change.
    pushf
    popw    %bx
    movw    %bx, %ax
    andb    $0x0f, %ah
    orb     $0x70, %ah
    pushw   %ax
    popf
    pushf
    popw    %ax
    pushw   %bx
    popf
    testb   $0x80, %ah
    jnz     .Lneed_386
    testb   $0x70, %ah
    jz      .Lneed_386

    # DOS lowers SP when it has less than 64 KiB to give.
    cmpw    $__stack_floor, %sp
    jb      .Lno_memory
    movzwl  %sp, %esp
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep stosb
    calll   main

.Lneed_386:
    movw    $need_386, %dx
    movw    $need_386_end - need_386, %cx
    jmp     .Lfail
.Lno_memory:
    movw    $no_memory, %dx
    movw    $no_memory_end - no_memory, %cx
.Lfail:
    movw    $2, %bx
    movb    $0x40, %ah
    int     $0x21
    movw    $0x4c01, %ax
    int     $0x21

need_dos2:
    .ascii  "ORVIK needs DOS 2.0 or later.\r\n$"
need_386:
    .ascii  "ORVIK needs a 386 or later.\r\n"
need_386_end:
no_memory:
    .ascii  "ORVIK: not enough memory\r\n"
no_memory_end:
    .code16gcc
    .popsection
)");

static const char* far_string(uint16_t segment, uint16_t offset)
{
    return reinterpret_cast<const char*>(uintptr_t(segment) << 16 | offset);
}

char peek(const char* p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uint16_t segment = uint16_t(address >> 16);
    if (segment == 0)
        return *p;
    char c;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(c)
                 : "r"(segment), "r"(address & 0xffff)
                 : "memory");
    return c;
}

const char* skip_string(const char* p)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(p);
    uint16_t segment = uint16_t(address >> 16);
    uint16_t offset = uint16_t(address);
    uint16_t most = 0xffff;
    // ES is the compiler's (its own string instructions use it): borrowed
    // here and given back.
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "repne scasb %%es:(%%di)\n\t"
                 "popw %%es"
                 : "+D"(offset), "+c"(most)
                 : "a"(0), "r"(segment)
                 : "memory", "cc");
    return reinterpret_cast<const char*>(uintptr_t(segment) << 16 | offset);
}

int dos_write(int handle, const char* data, unsigned size)
{
    uint16_t written;
    bool failed;
    asm volatile("int $0x21"
                 : "=a"(written), "=@ccc"(failed)
                 : "a"(0x4000), "b"(handle), "c"(size), "d"(data)
                 : "memory");
    return failed ? -1 : written;
}

int dos_device_info(int handle)
{
    uint16_t function = 0x4400;
    uint16_t info;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(function), "=d"(info), "=@ccc"(failed)
                 : "b"(handle));
    return failed ? -1 : info;
}

const char* dos_environment()
{
    uint16_t segment;
    asm("movw %%ds:0x2c, %0" : "=r"(segment));   // in the PSP
    return segment == 0 ? nullptr : far_string(segment, 0);
}

void dos_exit(int code)
{
    asm volatile("int $0x21" : : "a"(0x4c00 | (code & 0xff)));
    __builtin_unreachable();
}
