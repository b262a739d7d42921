; The machine side of ORVIK.COM (see machine.h): the start-up code, which
; copies the environment block into the program's own segment, the INT 21h
; services the program uses and two string primitives, in NASM, for both
; builds:
;   nasm -f obj -DWATCOM    Open Watcom's 8086 build, linked by wlink;
;   nasm -f elf32           g++'s 386 build, linked by GNU ld (gcc.ld).
; The routines are the same instructions in both. What differs stands in
; the places marked "g++ build" and "Open Watcom build": the sections, the
; CPU check, the call into main and the return, since g++ calls with a
; 32-bit CALLL and reads whole 32-bit results.
;
; Both compilers call as g++ -mregparm=3 does (Open Watcom through the
; #pragma aux in machine.h): the arguments in AX, DX and CX, the result in
; AX; BX, SI, DI, BP, DS and ES are kept, and the direction flag is clear.
; Two routines differ (see machine.h): copy_text, and in the Open Watcom
; build end_of, which sets ES to DS and does not restore it.
;
; DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP. The
; program's memory is the block DOS gave it, which ends at the segment in
; the PSP's word at 2, or 64 KiB on, whichever comes first. From the
; bottom: the PSP, code and constants, the data, the copy of the
; environment block, free memory, and the stack at the top.

%ifdef WATCOM
        cpu     8086
; --- Open Watcom build: DGROUP's segments in the program's order: code,
; constants, data, then the uninitialised data, which is not in the file,
; and an empty last segment that marks where the copy goes.
segment _TEXT public class=CODE align=2
segment CONST public class=DATA align=2
segment CONST2 public class=DATA align=2
segment _DATA public class=DATA align=2
segment _BSS public class=BSS align=2
segment _BSSEND public class=BSS align=2
group DGROUP _TEXT CONST CONST2 _DATA _BSS _BSSEND
        extern  main_
%define MAIN main_
%define CODE_SECTION segment _TEXT
%define TEXT_SECTION segment CONST
%define bss_start bss_first
%define bss_end bss_last
%else
        cpu     386
; --- g++ build: gcc.ld puts .startup first, at 100h.
%define MAIN main
%define CODE_SECTION section .text.machine progbits alloc exec nowrite align=1
%define TEXT_SECTION section .rodata.machine progbits alloc noexec nowrite align=1
        extern  main, __bss_start, __bss_end
%define bss_start __bss_start
%define bss_end __bss_end
%endif
%ifdef WATCOM
        extern  text_at:wrt DGROUP, text_kinds:wrt DGROUP
%else
        extern  text_at, text_kinds
%endif
        bits    16

; The end of a routine, its result in AX.
%macro RETURN 0
%ifdef WATCOM
        ret
%else
        o32 ret                 ; g++ build: a 32-bit return, for its CALLL
%endif
%endmacro

; The same, the result an unsigned or a pointer, as g++ reads all of EAX.
%macro RETURN_UNSIGNED 0
%ifndef WATCOM
        movzx   eax, ax         ; g++ build
%endif
        RETURN
%endmacro

; The same, the result a signed int.
%macro RETURN_SIGNED 0
%ifndef WATCOM
        movsx   eax, ax         ; g++ build
%endif
        RETURN
%endmacro

BLOCK_END equ 2                 ; in the PSP: the first segment past the block
ENVIRONMENT_SEGMENT equ 2ch     ; in the PSP
; The sizes the program is built to (machine.h says what each is for).
; Below SP, above the copy of the environment, the start-up keeps
; stack_reserve bytes for the stack and least_buffered of free memory,
; the output buffer at its least.
%define COM_SIZE(name, value) name equ value
%include "com_sizes.h"
%macro EXPECT 1
        times -!(%1) db 0       ; a negative count: the build stops here
%endmacro

; ------------------------------------------------------------------------
; Start-up

%ifdef WATCOM
segment _TEXT
        resb    100h            ; Open Watcom build: the PSP
..start:
%else
section .startup progbits alloc exec nowrite align=1
        global  _start
_start:
%endif
        cpu     8086            ; what runs before the CPU check
        cld
        ; The top of memory is found before anything is pushed, the DOS
        ; version call's frame included: SP, or the block's end where that
        ; is lower. DOS sets SP at the block's top when it has less than 64
        ; KiB to give; DOSBox leaves SP at FFFEh whatever the block, which
        ; would put the stack, the copy and the buffer in the memory of
        ; whatever lies above. So the block's end is read from the PSP, and
        ; SP lowered to it when it is lower; a block of 64 KiB or more
        ; leaves SP where DOS put it.
        mov     ax, [BLOCK_END]
        mov     bx, cs
        sub     ax, bx          ; the block's paragraphs
        cmp     ax, 1000h
        jae     .top_found      ; 64 KiB or more: SP stays
        mov     cl, 4
        shl     ax, cl
        cmp     ax, sp
        jae     .top_found
        mov     sp, ax
.top_found:
        ; DOS 1 answers function 30h with AL = 0 and refuses every function
        ; above 2Eh, write and exit included. What it does have: function
        ; 09h to print and INT 20h to end (CS is the PSP in a .COM). AL is
        ; cleared first: DOS enters with AL = FFh when the first argument
        ; names a drive that does not exist, and a DOS 1 that leaves AL
        ; alone would then pass for a later one.
        mov     ax, 3000h
        int     21h
        cmp     al, 2
        jae     dos2
        mov     dx, need_dos2
        mov     ah, 09h
        int     21h
        int     20h
dos2:
%ifndef WATCOM
        ; g++ build: try FLAGS bits 12-15 as 0111. An 8086 or 186 reads bit
        ; 15 back as 1; a 286 in real mode reads bits 12-14 as 0. A 386
        ; keeps at least NT (bit 14), even in virtual-8086 mode, where IOPL
        ; cannot change.
        pushf
        pop     bx
        mov     ax, bx
        and     ah, 0fh
        or      ah, 70h
        push    ax
        popf
        pushf
        pop     ax
        push    bx
        popf
        test    ah, 80h
        jnz     need_386
        test    ah, 70h
        jz      need_386
        cpu     386
        movzx   esp, sp         ; ESP's high half is not DOS's to set
%endif
        ; The size of the environment block: its entries, each to its NUL,
        ; and the empty entry that ends it, and not a byte more (DOS 3 puts
        ; the program's name after it). Segment 0 means there is none.
        mov     es, [ENVIRONMENT_SEGMENT]
        xor     di, di
        mov     ax, es
        test    ax, ax
        jz      .measured
        xor     al, al
        mov     cx, 0ffffh
.entry:
        scasb                   ; an entry's first byte; NUL ends the block
        je      .measured
        repne   scasb
        je      .entry
        xor     di, di          ; no end in 64 KiB: no block DOS makes
.measured:
        ; DI: the block's size. The copy, with a NUL of its own at its end,
        ; the least output buffer and the stack reserve must fit below SP, the
        ; top of the program's memory. Nothing but the stack is written
        ; before this.
        mov     ax, di
        add     ax, bss_end + 1 + least_buffered + stack_reserve
        jc      no_memory
        cmp     sp, ax
        jb      no_memory
        push    ds
        pop     es
        mov     bx, di
        mov     di, bss_start
        mov     cx, bss_end
        sub     cx, di
        xor     ax, ax
        shr     cx, 1
        rep     stosw           ; the data; DI is now bss_end
        adc     cx, cx
        rep     stosb
        mov     [bx+di], al     ; the copy's own closing NUL
        lea     ax, [bx+di+1]
        mov     [free_start], ax
        mov     ax, sp
        sub     ax, stack_reserve
        mov     [free_end], ax
        mov     cx, bx
        push    ds
        mov     ds, [ENVIRONMENT_SEGMENT]
        xor     si, si
        shr     cx, 1           ; by words: 25 clocks the word on an 8088,
        rep     movsw           ; against 17 the byte
        adc     cx, cx
        rep     movsb
        pop     ds
%ifdef WATCOM
        call    MAIN
%else
        call    dword MAIN      ; g++ build
%endif
        ; Should main ever return, its result is the exit code.
        mov     ah, 4ch
        int     21h

%ifndef WATCOM
need_386:
        mov     dx, need_386_text
        mov     cx, need_386_end - need_386_text
        jmp     refuse
%endif
no_memory:
        mov     dx, no_memory_text
        mov     cx, no_memory_end - no_memory_text
refuse:
        mov     bx, 2
        mov     ah, 40h
        int     21h
        mov     ax, 4c01h
        int     21h

; ------------------------------------------------------------------------
; DOS services

        CODE_SECTION
        global  dos_write, dos_device_info, dos_environment, dos_free_start, dos_free_end
        global  dos_exit, end_of, copy_text, copy_text_end

; int dos_write(int handle, const char* data, unsigned size): function 40h;
; -1 on an error, and on an answer of more bytes than were asked, which
; only a faulty redirector or resident program gives, and which would
; otherwise carry the caller past its data.
dos_write:
        push    bx
        mov     bx, ax
        mov     ah, 40h
        int     21h
        jc      .failed
        cmp     ax, cx
        jbe     .written
.failed:
        mov     ax, -1
.written:
        pop     bx
        RETURN_SIGNED

; unsigned dos_device_info(int handle): function 4400h, 0 on an error.
dos_device_info:
        push    bx
        mov     bx, ax
        mov     ax, 4400h
        int     21h
        jnc     .known
        xor     dx, dx
.known:
        mov     ax, dx
        pop     bx
        RETURN_UNSIGNED

; const char* dos_environment(): the copy the start-up made.
dos_environment:
        mov     ax, bss_end
        RETURN_UNSIGNED

; char* dos_free_start(), char* dos_free_end(): the memory between the
; copy and the stack's reserve.
dos_free_start:
        mov     ax, [free_start]
        RETURN_UNSIGNED

dos_free_end:
        mov     ax, [free_end]
        RETURN_UNSIGNED

; void dos_exit(int code): function 4Ch.
dos_exit:
        mov     ah, 4ch
        int     21h

; ------------------------------------------------------------------------
; String primitives

; const char* end_of(const char* text): where its NUL is. REPNE SCASB.
; The pass calls it for each entry of the environment.
end_of:
        push    di
%ifdef WATCOM
        push    ds              ; Open Watcom build: ES may be anything, and
        pop     es              ; is not kept (machine.h)
%endif                          ; (g++ build: g++ keeps ES equal to DS)
        mov     di, ax
        xor     al, al
        mov     cx, 0ffffh
        repne   scasb
        lea     ax, [di-1]
        pop     di
        RETURN_UNSIGNED

; const char* copy_text(const char* text, unsigned pairs): text mode, into
; text_at, for at most `pairs` bytes of text that it writes (see machine.h);
; pairs is 1 or more, since LOOP would take 0 for 65,536. A byte above '%'
; takes LODSB, a compare, STOSB and LOOP; one at or below it a look at its
; kind in text_kinds as well; a byte left out does not count. Sets ES to
; DS.
; The kinds of the bytes it looks at, as machine.h has them too. It tells
; them apart by order: a line end below text_copied, text_left_out above
; it, and every kind that stops it above that too.
%define TEXT_BYTE(name, value) name equ value
%include "text_kinds.h"
        EXPECT text_line_end < text_copied && text_left_out > text_copied
        EXPECT text_end > text_copied && text_end != text_left_out
        EXPECT ctrl_z_unknown > text_copied && ctrl_z_unknown != text_left_out
        ; And the sizes: a stack the tests let go deeper than its reserve
        ; would hide an overrun; a write must stay below 8000h bytes.
        EXPECT deepest_stack < stack_reserve
        EXPECT least_buffered >= 8 && least_buffered <= most_buffered && most_buffered < 8000h
copy_text:
%ifdef WATCOM
        ; Open Watcom build: text in SI, pairs in CX, and SI, DI and BX
        ; are the caller's to keep (machine.h).
%else
        push    si              ; g++ build
        push    di
        push    bx
        mov     si, ax
        mov     cx, dx
%endif
        push    ds
        pop     es
        mov     di, [text_at]
        xor     bx, bx          ; BH stays 0: BX indexes text_kinds
.next:
        lodsb
        cmp     al, text_last_looked_at
        jbe     .look
.copy:
        stosb
        loop    .next
        jmp     copy_text_end
.line_end:
        mov     ax, 0a0dh       ; CR, then LF
        stosw
        loop    .next
        jmp     copy_text_end
.look:
        mov     bl, al
        cmp     byte [bx+text_kinds], text_copied
        jb      .line_end
        je      .copy
        cmp     byte [bx+text_kinds], text_left_out
        je      .next           ; left out: it takes no room
        dec     si              ; any other kind stops it, before its byte
; Every call ends here, SI at the byte it stopped before; named so that the
; tests can watch how each call ends.
copy_text_end:
        mov     [text_at], di
        mov     ax, si
%ifndef WATCOM
        pop     bx              ; g++ build
        pop     di
        pop     si
%endif
        RETURN_UNSIGNED

; ------------------------------------------------------------------------
; Texts, the start-up's data, and for Open Watcom the data's bounds

        TEXT_SECTION
need_dos2:
        db      "ORVIK needs DOS 2.0 or later.", 13, 10, "$"
%ifndef WATCOM
need_386_text:
        db      "ORVIK needs a 386 or later.", 13, 10
need_386_end:
%endif
no_memory_text:
        db      "ORVIK: not enough memory", 13, 10
no_memory_end:

%ifdef WATCOM
segment _BSS
bss_first:
%else
section .bss nobits alloc noexec write align=2
%endif
free_start:
        resw    1
free_end:
        resw    1
%ifdef WATCOM
segment _BSSEND
bss_last:
%endif
