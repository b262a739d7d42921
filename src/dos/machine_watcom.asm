; The machine side of ORVIK.COM for Open Watcom (see machine.h), in 8086
; instructions: the start-up code, the INT 21h services the program uses and
; the reads from the environment block.
;
; A tiny-model .COM has 16-bit near pointers and one segment for code, data
; and stack. A far string is named by a near pointer from 8000h up: byte
; p - 8000h of the environment's segment. The start-up keeps every byte of
; the program's own below 8000h, its stack included, so the two never meet;
; the window holds the 32,768 bytes a DOS environment can have, its last at
; FFFFh. A pointer into the window is only moved along within its string,
; which ends inside the block, so it never wraps.
;
; The routines follow Open Watcom's register convention: arguments in AX,
; DX, BX, CX, the result in AX, every other register kept.
;
; DOS enters a .COM at offset 100h with CS = DS = ES = SS = the PSP and SP
; at the top of what it gave. This object comes first in the link, and its
; segment order is the program's: code, constants, data, then the
; uninitialised data, which is not in the file and is zeroed here.
.8086

DGROUP group _TEXT, CONST, CONST2, _DATA, _BSS, _BSSEND

_TEXT segment word public 'CODE'
assume cs:DGROUP, ds:DGROUP, ss:DGROUP
extrn main_ : near
public _cstart_, peek_, span_, far_copy_, name_slot_, first_values_
public dos_write_, dos_device_info_, dos_environment_, dos_exit_
    org 100h
_cstart_:
    cld
    ; DOS 1 answers function 30h with AL = 0 and refuses every function above
    ; 2Eh, write and exit included. What it does have: function 09h to print
    ; and INT 20h to end (CS is the PSP in a .COM).
    mov     ah, 30h
    int     21h
    cmp     al, 2
    jae     dos2
    mov     dx, offset DGROUP:need_dos2
    mov     ah, 09h
    int     21h
    int     20h
dos2:
    ; The stack goes right above the data, well below the window. DOS lowers
    ; SP when it has less than 64 KiB to give: then it must still be above.
    mov     bx, offset DGROUP:stack_top
    cmp     sp, bx
    jb      no_memory
    mov     sp, bx
    mov     di, offset DGROUP:bss_start
    mov     cx, offset DGROUP:stack_bottom
    sub     cx, di
    shr     cx, 1               ; both ends are word-aligned
    xor     ax, ax
    rep     stosw               ; the data, not the stack: a run costs the less
    call    main_               ; never returns: the report ends the process
no_memory:
    mov     dx, offset DGROUP:no_memory_text
    mov     cx, no_memory_end - no_memory_text
    mov     bx, 2
    mov     ah, 40h
    int     21h
    mov     ax, 4c01h
    int     21h

; BX, a pointer, as ES:BX.
far_of:
    push    ds
    pop     es
    shl     bx, 1               ; CF = bit 15: the window
    jnc     near_of
    mov     es, ds:[2ch]        ; the environment's segment, in the PSP
near_of:
    shr     bx, 1
    ret

; char peek(const char* p)
peek_:
    push    bx
    push    es
    mov     bx, ax
    call    far_of
    mov     al, es:[bx]
    pop     es
    pop     bx
    ret

; unsigned span(const char* p, unsigned most, char stop): REPNE SCASB.
span_:
    push    bx
    push    cx
    push    di
    push    es
    mov     cx, dx
    xchg    ax, bx              ; AL the stop byte, BX the string
    call    far_of
    mov     di, bx
    jcxz    span_end
    repne   scasb
    jne     span_end
    inc     cx                  ; the stop byte is not counted
span_end:
    mov     ax, dx
    sub     ax, cx
    pop     es
    pop     di
    pop     cx
    pop     bx
    ret

; void far_copy(char* to, const char* from, unsigned size): REP MOVSB, with
; DS lent to the environment's segment when that is where from lies. Called
; for every stretch the program writes, so it does without far_of.
far_copy_:
    push    cx
    push    si
    push    di
    push    es
    mov     cx, bx
    mov     di, ax
    mov     si, dx
    push    ds
    pop     es
    push    ds
    shl     si, 1               ; CF = bit 15: the window
    jnc     copy
    mov     ds, ds:[2ch]
copy:
    shr     si, 1
    rep     movsb
    pop     ds
    pop     es
    pop     di
    pop     si
    pop     cx
    ret

; int dos_write(int handle, const char* data, unsigned size): function 40h,
; from DS:DX as DOS wants it, DS lent for the call.
dos_write_:
    push    bx
    push    cx
    push    dx
    push    ds
    push    es
    mov     cx, bx
    xchg    ax, dx              ; AX the data, DX the handle
    mov     bx, ax
    call    far_of
    xchg    dx, bx              ; DX the data's offset, BX the handle
    push    es
    pop     ds
    mov     ah, 40h
    int     21h
    jnc     write_end
    sbb     ax, ax              ; -1
write_end:
    pop     es
    pop     ds
    pop     dx
    pop     cx
    pop     bx
    ret

; unsigned dos_device_info(int handle): function 4400h, 0 on an error.
dos_device_info_:
    push    bx
    push    dx
    xchg    ax, bx
    mov     ax, 4400h
    int     21h
    jnc     info_end
    xor     dx, dx
info_end:
    xchg    ax, dx
    pop     dx
    pop     bx
    ret

; const char* dos_environment(): the window, or 0 without an environment.
dos_environment_:
    mov     ax, ds:[2ch]
    neg     ax                  ; the carry set for a segment other than 0
    sbb     ax, ax
    and     ax, 8000h
    ret

; void dos_exit(int code): function 4Ch.
dos_exit_:
    mov     ah, 4ch
    int     21h

; unsigned name_slot(const char* name)
name_slot_:
    push    bx
    push    cx
    push    si
    push    es
    xchg    ax, bx
    call    far_of
    mov     cl, 0               ; the name ends at its NUL
    call    slot_at
    pop     es
    pop     si
    pop     cx
    pop     bx
    ret

; AX = the slot of the name at ES:BX that ends at the first byte equal to
; CL, and SI = the byte after that end when there is a slot. The bytes are
; compared in order, a word at a time where they can be: the comparison
; stops at the string's NUL, or reads one byte past it at most, which is
; still in the block (the next entry, or the NUL that ends the block).
slot_at:
    xor     ax, ax
    cmp     word ptr es:[bx], 'U' + 'S' * 256
    jne     not_user
    cmp     word ptr es:[bx+2], 'E' + 'R' * 256
    jne     none
    mov     al, es:[bx+4]       ; 1 to 9, then maybe a second digit
    sub     al, '1'
    cmp     al, 8
    ja      none
    inc     ax
    lea     si, [bx+6]
    cmp     es:[bx+5], cl
    je      slot_end
    mov     ah, al
    mov     al, es:[bx+5]
    sub     al, '0'
    cmp     al, 9
    ja      none
    aad                         ; AL = AH * 10 + AL, AH = 0
    cmp     al, 32              ; max_user
    ja      none
    inc     si
    cmp     es:[bx+6], cl
    je      slot_end
none:
    xor     ax, ax
slot_end:
    ret
not_user:
    push    bx
    mov     al, 34              ; path_slot
    cmp     word ptr es:[bx], 'P' + 'A' * 256
    je      path_tail
    mov     al, 33              ; cpmpath_slot
    cmp     word ptr es:[bx], 'C' + 'P' * 256
    jne     none_of_two
    cmp     byte ptr es:[bx+2], 'M'
    jne     none_of_two
    add     bx, 3
    cmp     word ptr es:[bx], 'P' + 'A' * 256
    jne     none_of_two
path_tail:
    cmp     word ptr es:[bx+2], 'T' + 'H' * 256
    jne     none_of_two
    lea     si, [bx+5]
    cmp     es:[bx+4], cl
    je      two_end
none_of_two:
    xor     ax, ax
two_end:
    pop     bx
    ret

; void first_values(const char* block, const char** values)
;
; ES holds the environment's segment, DI walks it, BP holds the values and
; DX counts the slots still without one. REPNE SCASB finds each entry's end,
; and only an entry long enough for "PATH=" goes to slot_at.
first_values_:
    push    bx
    push    cx
    push    dx
    push    si
    push    di
    push    bp
    push    es
    mov     bp, dx
    xchg    ax, bx
    call    far_of
    mov     di, bx
    mov     dx, 34              ; path_slot: every slot is missing
entry:
    mov     bx, di
    xor     ax, ax
    mov     cx, ax
    dec     cx
    repne   scasb
    not     cx                  ; the entry's length and its NUL
    dec     cx
    jz      walked              ; the empty entry that ends the block
    cmp     cx, 5
    jb      entry
    mov     cl, '='
    call    slot_at
    shl     ax, 1
    jz      entry
    add     ax, bp
    xchg    ax, bx
    cmp     word ptr [bx], 0
    jne     entry
    add     si, 8000h           ; the value, in the window
    mov     [bx], si
    dec     dx
    jnz     entry
walked:
    pop     es
    pop     bp
    pop     di
    pop     si
    pop     dx
    pop     cx
    pop     bx
    ret

_TEXT ends

; _TEXT holds code alone, so that all of it can be disassembled.
CONST segment word public 'DATA'
need_dos2 db "ORVIK needs DOS 2.0 or later.", 13, 10, "$"
no_memory_text db "ORVIK: not enough memory", 13, 10
no_memory_end:
CONST ends
CONST2 segment word public 'DATA'
CONST2 ends
_DATA segment word public 'DATA'
_DATA ends

_BSS segment word public 'BSS'
bss_start label byte
_BSS ends

; 1 KiB of stack above the data, as the g++ build keeps.
_BSSEND segment word public 'BSS'
stack_bottom label byte
    db 400h dup (?)
stack_top label byte
_BSSEND ends

end _cstart_
