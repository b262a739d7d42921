// The machine side of ORVIK.COM for g++ -m16 (see machine.h): the start-up
// code, the few INT 21h services the program uses and reads from the
// environment block, which lies in a segment of its own.
//
// g++ -m16 emits 386 code that runs in real mode: pointers are 32 bits wide
// and every near address fits in the low 16. A far string is named by a
// pointer holding its segment in the high 16 bits and its offset in the low
// 16; one whose high 16 bits are 0 is in the program's own segment. Every
// call here takes either kind.
#include "machine.h"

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

static uint16_t offset_of(const char* p)
{
    return uint16_t(reinterpret_cast<uintptr_t>(p));
}

// The segment a pointer names: its high 16 bits, or the program's own (DS)
// when they are 0.
static uint16_t segment_of(const char* p)
{
    uint16_t segment = uint16_t(reinterpret_cast<uintptr_t>(p) >> 16);
    if (segment == 0)
        asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// FS is never used by the compiler, so it can hold the far segment. Out of
// line: inlined in each of its callers, it made the program larger.
[[gnu::noinline]] char peek(const char* p)
{
    char c;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(c)
                 : "r"(segment_of(p)), "r"(uint32_t(offset_of(p)))
                 : "memory");
    return c;
}

// The pass over the environment, in the same instructions as the 8086
// build's (see machine_watcom.asm), called as -mregparm=3 has it: the
// arguments in EAX and EDX, the result in EAX, EBX, ESI, EDI and EBP kept;
// only their low halves are used here. ES is the compiler's and is given
// back. A slot takes 4 bytes in values: a far pointer, offset then segment.
asm(R"(
    .pushsection .text.environment, "ax"
    .code16

    # unsigned name_slot(const char* name)
    .globl name_slot
name_slot:
    pushw   %bx
    pushw   %si
    pushw   %es
    movw    %ax, %bx
    shrl    $16, %eax           # the high half of EAX is 0 from here on
    jnz     1f
    movw    %ds, %ax
1:  movw    %ax, %es
    movb    $0, %cl             # the name ends at its NUL
    call    .Lslot_at
    popw    %es
    popw    %si
    popw    %bx
    retl

    # AX = the slot of the name at ES:BX that ends at the first byte equal
    # to CL, and SI = the byte after that end when there is a slot. As in
    # the 8086 build, a word compare reads one byte past a NUL at most.
.Lslot_at:
    xorw    %ax, %ax
    cmpw    $'U' + 'S' * 256, %es:(%bx)
    jne     .Lnot_user
    cmpw    $'E' + 'R' * 256, %es:2(%bx)
    jne     .Lnone
    movb    %es:4(%bx), %al     # 1 to 9, then maybe a second digit
    subb    $'1', %al
    cmpb    $8, %al
    ja      .Lnone
    incw    %ax
    leaw    6(%bx), %si
    cmpb    %cl, %es:5(%bx)
    je      .Lslot_end
    movb    %al, %ah
    movb    %es:5(%bx), %al
    subb    $'0', %al
    cmpb    $9, %al
    ja      .Lnone
    aad                         # AL = AH * 10 + AL, AH = 0
    cmpb    $32, %al            # max_user
    ja      .Lnone
    incw    %si
    cmpb    %cl, %es:6(%bx)
    je      .Lslot_end
.Lnone:
    xorw    %ax, %ax
.Lslot_end:
    ret
.Lnot_user:
    pushw   %bx
    movb    $34, %al            # path_slot
    cmpw    $'P' + 'A' * 256, %es:(%bx)
    je      .Lpath_tail
    movb    $33, %al            # cpmpath_slot
    cmpw    $'C' + 'P' * 256, %es:(%bx)
    jne     .Lnone_of_two
    cmpb    $'M', %es:2(%bx)
    jne     .Lnone_of_two
    addw    $3, %bx
    cmpw    $'P' + 'A' * 256, %es:(%bx)
    jne     .Lnone_of_two
.Lpath_tail:
    cmpw    $'T' + 'H' * 256, %es:2(%bx)
    jne     .Lnone_of_two
    leaw    5(%bx), %si
    cmpb    %cl, %es:4(%bx)
    je      .Ltwo_end
.Lnone_of_two:
    xorw    %ax, %ax
.Ltwo_end:
    popw    %bx
    ret

    # void first_values(const char* block, const char** values)
    # ES:DI walks the block, BP holds the values and DX counts the slots
    # still without one.
    .globl first_values
first_values:
    pushw   %bx
    pushw   %si
    pushw   %di
    pushw   %bp
    pushw   %es
    movw    %dx, %bp
    movw    %ax, %di
    shrl    $16, %eax           # the block is always in a segment of its own
    movw    %ax, %es
    movw    $34, %dx            # path_slot: every slot is missing
.Lentry:
    movw    %di, %bx
    xorw    %ax, %ax
    movw    %ax, %cx
    decw    %cx
    repne scasb %es:(%di)
    notw    %cx                 # the entry's length and its NUL
    decw    %cx
    jz      .Lwalked            # the empty entry that ends the block
    cmpw    $5, %cx
    jb      .Lentry
    movb    $'=', %cl
    call    .Lslot_at
    shlw    $2, %ax
    jz      .Lentry
    addw    %bp, %ax
    xchgw   %ax, %bx
    cmpl    $0, (%bx)
    jne     .Lentry
    movw    %si, (%bx)          # the value, a far pointer
    movw    %es, 2(%bx)
    decw    %dx
    jnz     .Lentry
.Lwalked:
    popw    %es
    popw    %bp
    popw    %di
    popw    %si
    popw    %bx
    retl

    .code16gcc
    .popsection
)");

// ES and DS are the compiler's (its own string instructions rely on them):
// borrowed here and given back.
unsigned span(const char* p, unsigned most, char stop)
{
    if (most == 0)
        return 0;
    uint16_t offset = offset_of(p);
    uint16_t left = uint16_t(most);
    bool found;
    asm volatile("pushw %%es\n\t"
                 "movw %w4, %%es\n\t"
                 "repne scasb %%es:(%%di)\n\t"
                 "popw %%es"
                 : "+D"(offset), "+c"(left), "=@ccz"(found)
                 : "a"(stop), "r"(segment_of(p))
                 : "memory");
    return found ? most - left - 1 : most;
}

void far_copy(char* to, const char* from, unsigned size)
{
    uint16_t target = offset_of(to);
    uint16_t source = offset_of(from);
    uint16_t left = uint16_t(size);
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "rep movsb %%ds:(%%si), %%es:(%%di)\n\t"
                 "popw %%ds"
                 : "+D"(target), "+S"(source), "+c"(left)
                 : "r"(segment_of(from))
                 : "memory");
}

// Out of line, as peek is, and dos_device_info too, for the same reason.
[[gnu::noinline]] int dos_write(int handle, const char* data, unsigned size)
{
    uint16_t written;
    bool failed;
    asm volatile("pushw %%ds\n\t"
                 "movw %w5, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "=a"(written), "=@ccc"(failed)
                 : "a"(0x4000), "b"(handle), "c"(size), "r"(segment_of(data)),
                   "d"(offset_of(data))
                 : "memory");
    return failed ? -1 : written;
}

[[gnu::noinline]] unsigned dos_device_info(int handle)
{
    uint16_t function = 0x4400;
    uint16_t info;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(function), "=d"(info), "=@ccc"(failed)
                 : "b"(handle));
    return failed ? 0 : info;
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
