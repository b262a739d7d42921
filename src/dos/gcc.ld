/* ORVIK.COM: a flat image loaded at offset 100h of one 64 KiB segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)

/* A run takes less than 200 bytes of stack; DOS and the BIOS take some
   more at an interrupt. */
STACK_RESERVE = 0x300;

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

    /* Not in the file: the start-up code zeroes the data, and the stack
       goes right above it. A program's far strings name the environment
       from 8000h up (see machine.h), so everything it hands the machine
       calls lies below. Above the stack, .lastbss may hold what never goes
       to them, such as the test launcher's copy of a child's environment;
       it is not cleared. */
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
        . = ALIGN(2);
        . += STACK_RESERVE;
        __stack_top = .;
        *(.lastbss)
    }
    ASSERT(__stack_top <= 0x8000, "the program's own memory reaches the environment's window")
    ASSERT(. <= 0xFFF0, "no room left in the segment")

    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) }
}
