; The machine side of ORVIK.COM (see machine.h): the start-up code, the
; INT 21h services the program uses and the string primitives over the
; environment, in NASM, for both builds:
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
;
; A far string is a 16-bit offset: from 8000h up it names byte p - 8000h
; of the environment's segment, whose number DOS leaves at offset 2Ch of
; the PSP; below, the program's own segment, where all of the program lies,
; its stack included.
;
; DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP and SP
; at the top of what it gave.

%ifdef WATCOM
        cpu     8086
; --- Open Watcom build: DGROUP's segments in the program's order: code,
; constants, data, then the uninitialised data and the stack, which are
; not in the file.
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
%else
        cpu     386
; --- g++ build: gcc.ld puts .startup first, at 100h.
%define MAIN main
%define CODE_SECTION section .text.machine progbits alloc exec nowrite align=1
%define TEXT_SECTION section .rodata.machine progbits alloc noexec nowrite align=1
        extern  main, __bss_start, __bss_end, __stack_top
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

; Where the data to clear starts and ends, and the stack's top.
%ifdef WATCOM
%define stack_top stack_end
%define bss_start bss_first
%define bss_end stack_bottom
%else
%define stack_top __stack_top
%define bss_start __bss_start
%define bss_end __bss_end
%endif

ENVIRONMENT_SEGMENT equ 2ch     ; in the PSP
WINDOW equ 8000h
HEAD_SIZE equ 8                 ; head_size in machine.h
REMEMBERED equ 4                ; remembered in machine.h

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
        ; DOS 1 answers function 30h with AL = 0 and refuses every function
        ; above 2Eh, write and exit included. What it does have: function
        ; 09h to print and INT 20h to end (CS is the PSP in a .COM).
        mov     ah, 30h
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
%endif
        ; The stack goes right above the data, below the window. DOS lowers
        ; SP when it has less than 64 KiB to give: then it must still be
        ; above.
        cmp     sp, stack_top
        jb      no_memory
%ifdef WATCOM
        mov     sp, stack_top
%else
        mov     esp, stack_top  ; g++ build: ESP's high half is not DOS's to set
%endif
        mov     di, bss_start
        mov     cx, bss_end
        sub     cx, di
        xor     al, al
        rep     stosb           ; the data, not the stack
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
        global  dos_write, dos_device_info, dos_environment, dos_exit
        global  peek, span, far_copy, next_entry

; ES:BX for the far string BX.
far_of:
        push    ds
        pop     es
        shl     bx, 1           ; CF = bit 15: the window
        jnc     .near
        mov     es, [ENVIRONMENT_SEGMENT]
.near:
        shr     bx, 1
        ret

; int dos_write(int handle, FarString data, unsigned size): function 40h,
; from DS:DX as DOS wants it, DS lent for the call; -1 on an error.
dos_write:
        push    bx
        push    ds
        push    es
        mov     bx, dx
        call    far_of
        mov     dx, bx
        mov     bx, ax
        push    es
        pop     ds
        mov     ah, 40h
        int     21h
        jnc     .written
        sbb     ax, ax
.written:
        pop     es
        pop     ds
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

; FarString dos_environment(): the window, or 0 without an environment.
dos_environment:
        mov     ax, [ENVIRONMENT_SEGMENT]
        neg     ax              ; the carry set for a segment other than 0
        sbb     ax, ax
        and     ax, WINDOW
        RETURN_UNSIGNED

; void dos_exit(int code): function 4Ch.
dos_exit:
        mov     ah, 4ch
        int     21h

; ------------------------------------------------------------------------
; String primitives

; char peek(FarString p)
peek:
        push    bx
        push    es
        mov     bx, ax
        call    far_of
        mov     al, [es:bx]
        pop     es
        pop     bx
        RETURN

; unsigned span(FarString p, unsigned most, char stop): REPNE SCASB.
span:
        push    bx
        push    di
        push    es
        mov     bx, ax
        mov     al, cl
        mov     cx, dx
        call    far_of
        mov     di, bx
        jcxz    .done
        repne   scasb
        jne     .done
        inc     cx              ; the stop byte is not counted
.done:
        mov     ax, dx
        sub     ax, cx
        pop     es
        pop     di
        pop     bx
        RETURN_UNSIGNED

; void far_copy(char* to, FarString from, unsigned size): REP MOVSB, with
; DS lent to the environment's segment when that is where from lies.
far_copy:
        push    si
        push    di
        push    es
        push    ds
        pop     es
        mov     di, ax
        mov     si, dx
        push    ds
        shl     si, 1           ; CF = bit 15: the window
        jnc     .copy
        mov     ds, [ENVIRONMENT_SEGMENT]
.copy:
        shr     si, 1
        rep     movsb
        pop     ds
        pop     es
        pop     di
        pop     si
        RETURN

; FarString next_entry(FarString* at, char* heads, unsigned shortest)
;
; heads: a byte with the offset of the last head among the REMEMBERED
; that follow from heads + 2, a byte with the most CX may be left with (see
; below) for an entry long enough, then the heads.
;
; DS is lent to the environment's segment, for LODSB. BX holds heads, BP
; the offset of the head being read, DX at. Each entry's head goes over the
; head of the entry REMEMBERED before it: ES:DI walks it, SCASB compares
; its old bytes with the new ones as they are read, and AH says whether any
; differed. LOOPNZ ends the head at the entry's NUL or after HEAD_SIZE
; bytes; CX then tells how many it read. An entry with no NUL in its head
; is passed to its end by REPNE SCASB, with ES lent too.
next_entry:
        push    bx
        push    si
        push    di
        push    bp
        push    es
        push    ds
        mov     bx, dx
        mov     dx, ax
        mov     al, HEAD_SIZE - 1
        sub     al, cl
        mov     [bx+1], al
        mov     al, [bx]
        cbw
        mov     bp, ax
        mov     di, dx
        mov     si, [di]
        and     si, WINDOW - 1
        push    ds
        pop     es
        mov     ds, [ENVIRONMENT_SEGMENT]
.entry:
        add     bp, HEAD_SIZE
        and     bp, (REMEMBERED - 1) * HEAD_SIZE
        lea     di, [bp+2]
        add     di, bx
        mov     ah, 0
        mov     cx, HEAD_SIZE
.head:
        lodsb
        scasb
        je      .same
        mov     [es:di-1], al
        mov     ah, 1
.same:
        test    al, al
        loopnz  .head
        jnz     .long
        cmp     cx, HEAD_SIZE - 1
        je      .last           ; the empty entry that ends the block
        cmp     cl, [es:bx+1]
        ja      .entry          ; too short
        mov     di, si          ; the entry's start
        sub     di, HEAD_SIZE
        add     di, cx
        jmp     .read
.long:
        lea     di, [si-HEAD_SIZE]
        lodsb                   ; a byte or two more are often all, and
        test    al, al          ; cost less than lending ES for REPNE SCASB
        jz      .read
        lodsb
        test    al, al
        jz      .read
        push    di
        push    es
        push    ds
        pop     es
        mov     di, si
        mov     al, 0
        dec     cx              ; 0FFFFh
        repne   scasb
        mov     si, di
        pop     es
        pop     di
.read:
        test    ah, ah
        jz      .entry          ; the same head as REMEMBERED entries before
        push    di
        lea     di, [bp+2]      ; a name that ends in the head: an '=' in it
        add     di, bx
        mov     al, '='
        mov     cx, HEAD_SIZE
        repne   scasb
        pop     ax
        jne     .entry
        sub     di, bx          ; the value: after that '='
        sub     di, bp
        dec     di
        dec     di
        add     ax, di
        or      ax, WINDOW
        or      si, WINDOW      ; *at: the entry after
        jmp     .return
.last:
        dec     si              ; *at: the empty entry
        or      si, WINDOW
        xor     ax, ax
.return:
        mov     di, dx
        mov     [es:di], si
        mov     cx, bp
        mov     [es:bx], cl
        pop     ds
        pop     es
        pop     bp
        pop     di
        pop     si
        pop     bx
        RETURN_UNSIGNED

; ------------------------------------------------------------------------
; Texts, and for Open Watcom the data's bounds and the stack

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
; 768 bytes of stack above the data, as the g++ build keeps (gcc.ld): a
; run takes less than 200.
segment _BSSEND
stack_bottom:
        resb    300h
stack_end:
%endif
