/* ORVIK.COM: a flat image loaded at offset 100h of one 64 KiB segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)

STACK_RESERVE = 0x400;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs static constructors in a .COM. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a static constructor would never run")

    /* Not in the file: the start-up code zeroes it. */
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    __stack_floor = __bss_end + STACK_RESERVE;
    ASSERT(__stack_floor <= 0xFFF0, "no room left for the stack")

    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
