/* ORVIK.COM: a flat image loaded at offset 100h of one 64 KiB segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)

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

    /* Not in the file: the start-up code zeroes the data, and copies the
       environment block right above it, at __bss_end, once it has checked
       that the copy and a stack reserve fit below SP. */
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    ASSERT(. <= 0xF000, "no room left in the segment")

    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
