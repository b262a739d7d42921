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
public _cstart_, peek_, span_, name_slot_, first_values_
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
    mov     cx, bx
    sub     cx, di
    xor     al, al
    rep     stosb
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
    test    bh, 80h
    jz      near_of
    xor     bh, 80h
    mov     es, ds:[2ch]        ; the environment's segment, in the PSP
near_of:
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

; unsigned name_slot(const char* name, unsigned length)
name_slot_:
    push    bx
    push    cx
    push    si
    push    di
    push    es
    mov     cx, dx
    xchg    ax, bx
    call    far_of
    mov     di, bx
    call    slot_at
    pop     es
    pop     di
    pop     si
    pop     cx
    pop     bx
    ret

; AX = the slot of the name at ES:DI, CX bytes long, with DI left at its end
; when it has one. SI and CX are lost. PATH and CPMPATH are told by their
; length and compared whole; USER is followed by one digit or two, and AAD
; adds each to ten times the number so far.
slot_at:
    xor     ax, ax
    mov     si, offset DGROUP:cpmpath_text
    mov     al, 33              ; cpmpath_slot
    cmp     cx, 7
    je      whole
    mov     si, offset DGROUP:path_text
    mov     al, 34              ; path_slot
    cmp     cx, 4
    je      whole
    sub     cx, 5               ; 0 for one digit, 1 for two
    cmp     cx, 1
    ja      none
    inc     cx
    push    cx
    mov     cx, 4
    mov     si, offset DGROUP:user_text
    repe    cmpsb
    pop     cx
    jne     none
    xor     ax, ax
digit:
    mov     ah, al
    mov     al, es:[di]
    inc     di
    sub     al, '0'
    cmp     al, 9
    ja      none
    aad                         ; AL = AH * 10 + AL, AH = 0
    jz      none                ; 0 so far: a leading zero, or USER0
    loop    digit
    cmp     al, 32              ; max_user
    jbe     slot_end
none:
    xor     ax, ax
slot_end:
    ret
whole:
    repe    cmpsb
    jne     none
    ret

; void first_values(const char* block, const char** values)
;
; ES holds the environment's segment, DI walks it, BP holds the values and
; DX counts the slots still without one. REPNE SCASB finds each entry's end;
; only an entry long enough for a 4-byte name and its '=' is searched for
; the '=' in its first 8 bytes, and only its name goes to slot_at.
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
    jmp     entry
next:
    pop     di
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
    cmp     cx, 8
    jbe     search
    mov     cx, 8
search:
    push    di                  ; the next entry
    mov     di, bx
    mov     al, '='
    repne   scasb
    jne     next
    mov     cx, di
    sub     cx, bx
    dec     cx                  ; the name's length
    mov     di, bx
    call    slot_at
    test    ax, ax
    jz      next
    shl     ax, 1
    mov     si, ax
    cmp     word ptr [bp+si], 0
    jne     next
    inc     di                  ; the value, after the '=', in the window
    add     di, 8000h
    mov     [bp+si], di
    dec     dx
    pop     di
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
cpmpath_text db "CPM"
path_text db "PATH"
user_text db "USER"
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
    db 400h dup (?)
stack_top label byte
_BSSEND ends

end _cstart_
