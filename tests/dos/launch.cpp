// LAUNCH.COM: runs ORVIK.COM under DOS with an exact environment, which
// COMMAND.COM's SET cannot make (it upper-cases names, drops empty values,
// expands '%' and never makes duplicates or entries without '=').
//
//   LAUNCH NAME
//
// reads NAME.IN, runs ORVIK.COM with NAME.ERR as its standard error and the
// launcher's own standard output, and writes the child's exit code in
// decimal to NAME.ST. NAME.IN holds: one byte, '1' to pass standard output
// on or '0' to close it first; the command tail, ended by a NUL; then the
// environment block itself (entries ended by a NUL, then one more NUL).
#include "dos_machine.h"
#include "platform.h"

#include <stdint.h>

extern "C" {
// The EXEC parameter block (INT 21h function 4B00h).
struct [[gnu::packed]] ExecParams {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
} launch_params;
extern const char launch_program[] = "ORVIK.COM";

// Runs launch_program with launch_params; the child's exit code, or -1 when
// DOS could not start it.
int run_child();
}

// DOS 2 keeps no register across EXEC, the stack included, and DOSBox
// restores only 16-bit halves: everything is reloaded from CS afterwards.
asm(R"(
    .pushsection .data
saved_esp:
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
    movw    $0x4b00, %ax
    int     $0x21
    movw    %cs, %bx
    cli
    movw    %bx, %ss
    movl    %cs:saved_esp, %esp
    sti
    movw    %bx, %ds
    movw    %bx, %es
    movl    $-1, %eax
    jc      1f
    movb    $0x4d, %ah
    int     $0x21
    movzbl  %al, %eax
1:
    popl    %edi
    popl    %esi
    popl    %ebx
    popl    %ebp
    retl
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

alignas(16) char environment[4096];
char input[sizeof environment + 256];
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
    finish();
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
    Registers read{0x3f00, open.ax, sizeof input, near(input)};
    if (dos(read))
        fail("read");
    Registers close{0x3e00, open.ax, 0, 0};
    dos(close);

    const char* p = input + 1;
    unsigned tail_length = 0;
    while (*p && tail_length + 2 < sizeof tail)
        tail[++tail_length] = *p++;
    tail[0] = char(tail_length);
    tail[tail_length + 1] = '\r';
    ++p;
    for (unsigned i = 0; i < sizeof environment && p < input + read.ax; ++i)
        environment[i] = *p++;

    Registers create{0x3c00, 0, 0, near(named("ERR"))};
    if (dos(create))
        fail("create");
    Registers to_stderr{0x4600, create.ax, 2, 0};
    dos(to_stderr);
    Registers close_err{0x3e00, create.ax, 0, 0};
    dos(close_err);
    if (input[0] == '0') {
        Registers close_stdout{0x3e00, 1, 0, 0};
        dos(close_stdout);
    }

    uint16_t cs = code_segment();
    launch_params = {uint16_t(cs + near(environment) / 16), near(tail), cs, 0x5c, cs, 0x6c, cs};
    int code = run_child();

    char status[8];
    format_into(status, sizeof status, "%d", code);
    Registers create_status{0x3c00, 0, 0, near(named("ST"))};
    if (dos(create_status))
        fail("create");
    unsigned status_length = 0;
    while (status[status_length])
        ++status_length;
    dos_write(create_status.ax, status, uint16_t(status_length));
    Registers close_status{0x3e00, create_status.ax, 0, 0};
    dos(close_status);
    finish();
}
