// LAUNCH.COM: runs ORVIK.COM under DOS with an exact environment, which
// COMMAND.COM's SET cannot make (it upper-cases names, drops empty values,
// expands '%' and never makes duplicates or entries without '='), and under
// rules of DOS kernels that DOSBox does not follow.
//
//   LAUNCH NAME
//
// reads NAME.IN, runs ORVIK.COM with NAME.ERR as its standard error and the
// launcher's own standard output, and writes the child's exit code in
// decimal to NAME.ST. NAME.IN holds:
//   - one byte: '1' to pass standard output on, '0' to close it first;
//   - one byte, the mode: 'N' plain DOSBox; '1' DOS 1 call rules; 'Z'
//     standard output as a console in cooked mode; 'S' a lowered stack, as
//     DOS 2 and later start a .COM when less than 64 KiB is free (SP at the
//     top of the block they got, where DOSBox always gives FFFEh); 'T' the
//     child run over and over, timed; 'C' the same, handle 1 said to be a
//     console in cooked mode as in 'Z', but its writes passed on as they
//     are: what is timed is ORVIK, not the imitation's scan for a Ctrl-Z,
//     and one that ORVIK sent would still show in the report it wrote;
//     'M' a small memory block, as a program gets when it is run from one
//     that keeps most of memory: the child's block is made that many
//     paragraphs (to the paragraph under DOSBox, whose copy of the
//     environment is sized by a rule of its own), SP left as DOS sets it,
//     and the launcher keeps a block of its own right above it, filled with
//     a pattern, to see what the child wrote past its own; 'L' the child
//     run 20 times, timed as in 'T', in such a block; 'W' no child, but
//     writes of the same size to standard output, as many as the command
//     tail says (16 times its four hex digits after the blank), timed:
//     what DOS itself spends on a write;
//   - four hex digits: the child's starting SP in mode 'S', the number of
//     runs in modes 'T' and 'C' (0000 for 20), the child's block in
//     paragraphs in modes 'M' and 'L', the bytes of each write in mode 'W';
//   - the command tail, ended by a NUL;
//   - the environment block itself (entries ended by a NUL, then one more),
//     up to 32 KiB, the most a DOS environment holds. A larger one is not
//     cut short: the launcher says so and ends with exit code 2.
// In modes '1' and 'Z' every INT 21h function the child calls is recorded,
// one byte each (AH), in NAME.FN. In mode 'M' NAME.MEM gets the child's
// block in paragraphs as the child's PSP gives it (4 hex digits), whether
// the launcher's block lay right above it ('=', else '!'), then the words
// of the launcher's block, its memory control block's included, that
// differ from the pattern after the child's run: their count, and the
// offset in the child's segment of each of the first eight (hex), all in
// one line, separated by blanks; in mode 'L' the same after the last run.
// In modes 'T', 'C', 'L' and 'W' NAME.TK gets the BIOS clock ticks (18.2 a
// second of the emulated machine's own time) that the runs or the writes
// took, so a figure does not depend on how busy the host is.
#include "machine.h"
#include "runtime.h"
#include "platform.h"

#include <stdint.h>

extern "C" {
// The EXEC parameter block (INT 21h function 4B01h, load without running):
// DOS fills in the child's starting SS:SP and CS:IP.
struct [[gnu::packed]] ExecParams {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
    uint16_t sp, ss;
    uint16_t ip, cs;
};
[[gnu::used]] ExecParams launch_params;
[[gnu::used]] extern const char launch_program[] = "ORVIK.COM";
[[gnu::used]] char hook_mode;        // the mode byte; '1', 'Z' and 'C' hook INT 21h
[[gnu::used]] uint16_t child_sp;     // 0 for the SP DOS chose
[[gnu::used]] uint8_t called[64];    // AH of each INT 21h call the child made
[[gnu::used]] uint16_t called_count;

// Loads and starts launch_program with launch_params; the child's exit
// code, or -1 when DOS could not load it.
int run_child();
}

// Loading with 4B01h leaves the start to us, so the child can get another
// SP, and our INT 21h hook goes in only once DOS has loaded it. The child's
// PSP is told to end it here. DOS keeps no register of ours across the
// child's run, the stack included, and DOSBox restores only 16-bit halves:
// everything is reloaded from CS afterwards.
asm(R"(
    .pushsection .data
saved_esp:
    .long   0
old21:
    .long   0
    .popsection
    .text
    .globl  run_child
run_child:
    pushl   %ebp
    pushl   %ebx
    pushl   %esi
    pushl   %edi
    movl    %esp, %cs:saved_esp
    movw    $launch_program, %dx
    movw    $launch_params, %bx
    movw    $0x4b01, %ax
    int     $0x21
    movw    %cs, %bx
    movw    %bx, %ds
    movw    %bx, %es
    movl    $-1, %eax
    jc      .Lreturn

    movw    launch_params+20, %es          # a .COM's code segment is its PSP
    movw    $.Lchild_ended, %es:0x0a       # the PSP's termination address
    movw    %bx, %es:0x0c
    cmpb    $'1', hook_mode
    je      .Lhook
    cmpb    $'C', hook_mode
    je      .Lhook
    cmpb    $'Z', hook_mode
    jne     .Lstart
.Lhook:
    movw    $0x3521, %ax
    int     $0x21
    movw    %bx, old21
    movw    %es, old21+2
    movw    $hook21, %dx
    movw    $0x2521, %ax
    int     $0x21
.Lstart:
    movw    launch_params+14, %cx          # SP, with the starting AX on top
    addw    $2, %cx
    cmpw    $0, child_sp
    je      1f
    movw    child_sp, %cx
1:
    movw    launch_params+16, %dx
    movw    launch_params+20, %bx
    cli
    movw    %dx, %ss
    movzwl  %cx, %esp
    sti
    movw    %bx, %ds
    movw    %bx, %es
    xorw    %ax, %ax
    ljmpw   *%cs:launch_params+18

.Lchild_ended:
    movw    %cs, %bx
    cli
    movw    %bx, %ss
    movl    %cs:saved_esp, %esp
    sti
    movw    %bx, %ds
    movw    %bx, %es
    movl    old21, %eax                    # unhooked in the vector table itself,
    testl   %eax, %eax                     # where the hook cannot see it
    jz      2f
    xorw    %bx, %bx
    movw    %bx, %fs
    movl    %eax, %fs:0x84
2:
    movb    $0x4d, %ah
    int     $0x21
    movzbl  %al, %eax
.Lreturn:
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl

    .code16
hook21:
    pushw   %bx
    movw    %cs:called_count, %bx
    cmpw    $64, %bx
    jae     1f
    movb    %ah, %cs:called(%bx)
    incw    %cs:called_count
1:
    popw    %bx
    cmpb    $'1', %cs:hook_mode
    je      .Ldos1
    cmpw    $1, %bx
    jne     .Lchain
    cmpw    $0x4400, %ax
    je      .Lconsole_info
    cmpb    $'C', %cs:hook_mode            # timed: the write as it is, see above
    je      .Lchain
    cmpb    $0x40, %ah
    je      .Lconsole_write
.Lchain:
    ljmpw   *%cs:old21

    # MS-DOS 1.25's dispatcher has nothing above function 2Eh: it answers
    # with AL = 0, changes nothing else and returns.
.Ldos1:
    cmpb    $0x2e, %ah
    jbe     .Lchain
    movb    $0, %al
    iretw

    # Handle 1 as MS-DOS 2.0's console in cooked mode. IOCTL 4400h gives
    # 80D3h: a character device (bit 7), console output, bit 5 (raw) clear.
.Lconsole_info:
    movw    $0x80d3, %dx
    movw    %dx, %ax
    clc
    sti
    lretw   $2

    # A write to a cooked character device ends at its first Ctrl-Z and
    # returns the count of bytes before it; the Ctrl-Z is not shown.
.Lconsole_write:
    pushw   %cx
    pushw   %di
    pushw   %es
    pushw   %ds
    popw    %es
    movw    %dx, %di
    movb    $0x1a, %al
    cld
    jcxz    .Lno_ctrl_z
    repne scasb
    jne     .Lno_ctrl_z
    leaw    -1(%di), %cx
    subw    %dx, %cx
    popw    %es
    popw    %di
    movw    $0x4000, %ax
    jcxz    .Lwrote_none
    pushfw
    lcallw  *%cs:old21
    jmp     .Lwrote
.Lwrote_none:
    xorw    %ax, %ax
.Lwrote:
    popw    %cx
    sti
    lretw   $2
.Lno_ctrl_z:
    popw    %es
    popw    %di
    popw    %cx
    jmp     .Lchain
    .code16gcc
)");

namespace {

struct Registers {
    uint16_t ax, bx, cx, dx;
};

// INT 21h with DS = ES = our segment; true when DOS reports an error.
bool dos(Registers& r)
{
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 :
                 : "memory");
    return failed;
}

uint16_t near(const void* p)
{
    return uint16_t(reinterpret_cast<uintptr_t>(p));
}

uint16_t code_segment()
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint8_t psp_byte(uint16_t offset)
{
    uint8_t b;
    asm volatile("movb %%ds:(%1), %0" : "=q"(b) : "r"(uint32_t(offset)) : "memory");
    return b;
}

// The child's environment block: DOS takes it by its segment.
alignas(16) char environment[32768];
char header[6];
char tail[128];
char base[9];
char file_name[16];

const char* named(const char* extension)
{
    format_into(file_name, sizeof file_name, "%s.%s", base, extension);
    return file_name;
}

[[noreturn]] void fail(const char* what)
{
    print("LAUNCH: cannot %s %s\n", what, file_name);
    end_output();
    dos_exit(2);
}

// Creates NAME.extension holding size bytes of data.
void write_file(const char* extension, const void* data, unsigned size)
{
    Registers create{0x3c00, 0, 0, near(named(extension))};
    if (dos(create))
        fail("create");
    Registers write{0x4000, create.ax, uint16_t(size), near(data)};
    if (size != 0)
        dos(write);
    Registers close{0x3e00, create.ax, 0, 0};
    dos(close);
}

// Reads up to size bytes of the open file into buffer: the count read.
unsigned read_file(uint16_t handle, char* buffer, unsigned size)
{
    Registers read{0x3f00, handle, uint16_t(size), near(buffer)};
    if (dos(read))
        fail("read");
    return read.ax;
}

// The BIOS tick count at 0040:006Ch, low word.
uint16_t bios_ticks()
{
    uint16_t ticks;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:0x6c, %0" : "=r"(ticks) : "r"(uint16_t(0x40)));
    return ticks;
}

void write_string(const char* extension, const char* text)
{
    unsigned length = 0;
    while (text[length])
        ++length;
    write_file(extension, text, length);
}

// NAME.TK: the BIOS ticks since start, in decimal.
void write_ticks_since(uint16_t start)
{
    char ticks[8];
    format_into(ticks, sizeof ticks, "%d", int(uint16_t(bios_ticks() - start)));
    write_string("TK", ticks);
}

// INT 21h with ES = segment (DS = ES again after it); true when DOS
// reports an error.
bool dos_with_es(Registers& r, uint16_t segment)
{
    bool failed;
    asm volatile("movw %w5, %%es\n\t"
                 "int $0x21\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccc"(failed)
                 : "rm"(segment)
                 : "memory");
    return failed;
}

uint16_t far_word(uint16_t segment, uint16_t offset)
{
    uint16_t w;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(w)
                 : "r"(segment), "r"(uint32_t(offset))
                 : "memory");
    return w;
}

void set_far_word(uint16_t segment, uint16_t offset, uint16_t w)
{
    asm volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%2)"
                 :
                 : "r"(segment), "r"(w), "r"(uint32_t(offset))
                 : "memory");
}

// Mode 'M': the block the launcher keeps right above the child's, its
// first 64 KiB (or all of it) filled with the pattern, and its memory
// control block as it was.
uint16_t guard_segment;
uint16_t guard_paragraphs;
uint16_t guard_mcb[8];

uint16_t pattern(uint16_t offset)
{
    return uint16_t(offset ^ 0xa55a);
}

// DOS gives a .COM the largest free block, after the copy of the
// environment it makes first, first fit. So all free memory is taken, the
// lowest block cut to what the copy and the child's block need, the rest
// taken for the guard, and that lowest block freed again: it is the hole
// the child is loaded into. environment_size: the block the child is
// handed. DOSBox makes its copy the block and 83 bytes more, rounded up to
// a paragraph (the word 1 and the program's path go in those 83), so the
// child gets the block asked for, to the paragraph.
void leave_child_a_block(uint16_t child_paragraphs, unsigned environment_size)
{
    Registers largest{0x4800, 0xffff, 0, 0};
    dos(largest);
    Registers hole{0x4800, largest.bx, 0, 0};
    if (dos(hole))
        fail("take the memory for");
    const unsigned dosbox_copy_beyond = 83;
    const uint16_t copy = uint16_t((environment_size + dosbox_copy_beyond + 15) / 16);
    Registers cut{0x4a00, uint16_t(copy + 1 + child_paragraphs), 0, 0};
    if (dos_with_es(cut, hole.ax))
        fail("cut the memory for");
    Registers rest{0x4800, 0xffff, 0, 0};
    dos(rest);
    Registers guard{0x4800, rest.bx, 0, 0};
    if (dos(guard))
        fail("keep a block above the child of");
    guard_segment = guard.ax;
    guard_paragraphs = rest.bx;
    Registers free_hole{0x4900, 0, 0, 0};
    dos_with_es(free_hole, hole.ax);
    for (uint16_t i = 0; i < 8; ++i)
        guard_mcb[i] = far_word(uint16_t(guard_segment - 1), uint16_t(2 * i));
    for (uint32_t offset = 0; offset < 0x10000 && offset < uint32_t(guard_paragraphs) * 16; offset += 2)
        set_far_word(guard_segment, uint16_t(offset), pattern(uint16_t(offset)));
}

// value as four hex digits at to, and a blank after them.
char* hex4(char* to, uint16_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        *to++ = "0123456789ABCDEF"[(value >> shift) & 15];
    *to++ = ' ';
    return to;
}

// What the child left of the guard, as NAME.MEM says it.
void report_guard()
{
    const uint16_t child = launch_params.cs;   // a .COM's PSP
    const uint16_t block_end = far_word(child, 2);
    char line[64];
    char* at = hex4(line, uint16_t(block_end - child));
    *at++ = block_end == guard_segment - 1 ? '=' : '!';
    *at++ = ' ';
    // The memory control block's 8 words, then the block's; offsets in the
    // child's segment, from the control block's.
    const uint16_t base = uint16_t((guard_segment - 1 - child) * 16);
    const uint32_t words = 8 + (guard_paragraphs >= 0x1000 ? 0x8000 : uint32_t(guard_paragraphs) * 8);
    uint16_t changed = 0;
    char offsets[8 * 5];
    for (uint32_t word = 0; word < words; ++word) {
        const uint16_t offset = uint16_t(2 * (word - 8));
        const bool differs = word < 8 ? far_word(uint16_t(guard_segment - 1), uint16_t(2 * word)) != guard_mcb[word]
                                      : far_word(guard_segment, offset) != pattern(offset);
        if (differs && changed < 8)
            hex4(offsets + 5 * changed, uint16_t(base + 2 * word));
        changed = uint16_t(changed + differs);
    }
    char count[8];
    format_into(count, sizeof count, "%d ", int(changed));
    for (const char* c = count; *c; ++c)
        *at++ = *c;
    for (unsigned i = 0; i < 5 * (changed < 8 ? changed : 8u); ++i)
        *at++ = offsets[i];
    write_file("MEM", line, unsigned(at - line));
}

uint16_t from_hex(const char* digits)
{
    uint16_t n = 0;
    for (int i = 0; i < 4; ++i) {
        char c = digits[i];
        n = uint16_t(n * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
    }
    return n;
}

}  // namespace

int main()
{
    // Keep 64 KiB; the rest of memory is for the child.
    Registers shrink{0x4a00, 0x1000, 0, 0};
    dos(shrink);

    unsigned length = 0;
    for (uint16_t i = 0x81; psp_byte(i) != '\r' && length + 1 < sizeof base; ++i)
        if (psp_byte(i) != ' ')
            base[length++] = char(psp_byte(i));

    Registers open{0x3d00, 0, 0, near(named("IN"))};
    if (dos(open))
        fail("open");
    if (read_file(open.ax, header, sizeof header) != sizeof header)
        fail("read the header of");
    hook_mode = header[1];
    if (hook_mode == 'S')
        child_sp = from_hex(header + 2);
    const bool timed = hook_mode == 'T' || hook_mode == 'C' || hook_mode == 'L';
    uint16_t runs = timed && hook_mode != 'L' ? from_hex(header + 2) : 0;
    if (runs == 0)
        runs = 20;
    // The tail a byte at a time, up to its NUL: DOS has room for 126.
    unsigned tail_length = 0;
    char c;
    while (read_file(open.ax, &c, 1) == 1 && c != '\0') {
        if (tail_length + 2 == sizeof tail)
            fail("carry the command tail of");
        tail[++tail_length] = c;
    }
    tail[0] = char(tail_length);
    tail[tail_length + 1] = '\r';
    const unsigned environment_size = read_file(open.ax, environment, sizeof environment);
    if (environment_size == sizeof environment && read_file(open.ax, &c, 1) != 0)
        fail("carry the environment of");
    Registers close{0x3e00, open.ax, 0, 0};
    dos(close);

    Registers create{0x3c00, 0, 0, near(named("ERR"))};
    if (dos(create))
        fail("create");
    Registers to_stderr{0x4600, create.ax, 2, 0};
    dos(to_stderr);
    Registers close_err{0x3e00, create.ax, 0, 0};
    dos(close_err);
    if (header[0] == '0') {
        Registers close_stdout{0x3e00, 1, 0, 0};
        dos(close_stdout);
    }

    uint16_t cs = code_segment();
    launch_params = {uint16_t(cs + near(environment) / 16), near(tail), cs, 0x5c, cs, 0x6c, cs,
                     0, 0, 0, 0};
    int code = -1;
    if (timed) {
        if (hook_mode == 'L')
            leave_child_a_block(from_hex(header + 2), environment_size);
        uint16_t start = bios_ticks();
        for (uint16_t run = 0; run < runs; ++run)
            code = run_child();
        write_ticks_since(start);
        if (hook_mode == 'L')
            report_guard();
    } else if (hook_mode == 'W') {
        // From the environment's buffer, whatever it holds.
        const uint16_t sixteens = tail[0] > 4 ? from_hex(tail + 2) : 0;
        const uint16_t size = from_hex(header + 2);
        uint16_t start = bios_ticks();
        for (uint16_t n = 0; n < sixteens; ++n)
            for (int i = 0; i < 16; ++i) {
                Registers write{0x4000, 1, size, near(environment)};
                dos(write);
            }
        write_ticks_since(start);
        code = 0;
    } else if (hook_mode == 'M') {
        leave_child_a_block(from_hex(header + 2), environment_size);
        code = run_child();
        report_guard();
    } else {
        code = run_child();
    }

    char status[8];
    format_into(status, sizeof status, "%d", code);
    write_string("ST", status);
    // The hook counted behind the compiler's back, in assembly.
    if (hook_mode == '1' || hook_mode == 'Z')
        write_file("FN", called, *static_cast<volatile uint16_t*>(&called_count));
    finish();
}
