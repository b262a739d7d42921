// A .COM program run in this process on an emulated x86 in real mode
// (Unicorn, from QEMU's core), in the machine DOS hands a .COM: its PSP and
// the environment block, exact, and the DOS services ORVIK uses, answered
// as DOS answers them. Anything else the program does fails the run: any
// other interrupt or function, a read or write outside its own memory and
// its environment, a write into its code or into the guard the setup
// names, running anywhere but its code, running past a step limit, and in
// the 8086 build any instruction an 8086 lacks. Each run is counted
// exactly: steps, bytes of the environment read.
//
// An INT pushes FLAGS, CS and IP below SP as the CPU does, and that frame
// is held to the same rules as the program's own writes. With DOS 3 or
// later the block is followed by DOS's trailer (the word 1 and the
// program's path), which the program must not read.
//
// Two modes of the one emulator:
//   - exact: a new engine for each run, every instruction and memory access
//     hooked; it also counts instructions, an 8088's clocks, in all and by
//     address, and the lowest SP reached, and it can play an older CPU;
//   - fast, for fuzzing: one engine for each program, made once and put
//     back to the machine's starting state before each run; steps counted
//     for each translated block as it runs (its instructions counted once,
//     when it is first seen, and checked then against the 8086's), the
//     environment's reads by a hook on its own area, a stray access by
//     what is mapped and hooks on ranges. It also tells how often each
//     block ran.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where handle 1, standard output, goes.
enum class Stdout {
    File,            // a file on a disk with disk_room bytes left
    Closed,          // no handle 1: writes and IOCTL fail with error 6
    CookedConsole,   // a character device that stops a write at a Ctrl-Z
    RawConsole,      // a character device in binary mode
};

// How the CPU answers PUSHF after POPF has tried FLAGS bits 12-15: only a
// 386 or later lets real-mode code change them.
enum class Cpu {
    I386,
    I8086,   // or a 186: bits 12-15 read back as 1
    I286,    // in real mode: bits 12-14 read back as 0 (and 15 too)
};

// The block DOS hands a program started at its prompt: all free memory,
// 9E6Dh paragraphs under DOSBox (the real kernels give about as much),
// with SP at FFFEh.
constexpr unsigned prompt_block_paragraphs = 0x9e6d;

struct DosSetup {
    std::string environment;   // the block, its closing NULs included
    std::string tail;          // the command tail, without its count and CR
    unsigned dos_major = 5;    // 1 for DOS 1.x, which refuses every call above 2Eh
    unsigned dos_minor = 0;
    // A DOS 1 that leaves AL as it was for a function it lacks, where
    // MS-DOS 1.25 sets it to 0.
    bool dos1_keeps_al = false;
    // AL at entry: DOS sets it to FFh when the first argument names a
    // drive that does not exist.
    unsigned entry_al = 0;
    bool no_environment = false;   // the PSP's environment segment 0
    Cpu cpu = Cpu::I386;           // exact mode alone plays an older one
    Stdout out = Stdout::File;
    size_t disk_room = SIZE_MAX;
    // What a file's disk does with a write that does not fit: writes what
    // fits (FreeDOS), or nothing of it (MS-DOS 2.00 and 4.00, DR-DOS).
    bool whole_writes_only = false;
    // A redirector or resident program that answers a write to handle 1
    // with more bytes than were asked, the carry clear.
    bool write_answers_more = false;
    // SP at the start: FFFEh when DOS has 64 KiB to give; lower when memory
    // is short, on DOS's kernels, which start a .COM with SP at the top of
    // the block they gave.
    unsigned sp = 0xfffe;
    // The block DOS gave the program, in paragraphs from its PSP: the PSP's
    // word at 2 is that much past the PSP's segment. By default what DOS
    // gives at its prompt, well over 64 KiB. 0 for DOS's way with the SP
    // set here: a block that ends at the first paragraph at or above SP +
    // 2. DOSBox's way is SP = FFFEh whatever the block, so a block of less
    // than 1000h paragraphs then ends below SP. The program owns its
    // segment up to the block's end or 64 KiB, whichever comes first: every
    // access past that is a fault, the word DOS put at SP included.
    unsigned block_paragraphs = prompt_block_paragraphs;
    bool only_8086 = false;    // fail at an instruction an 8086 lacks, count 8088 clocks
    bool profile = false;      // with only_8086: the clocks by address, in clocks_at
    uint64_t step_limit = 20000000;
    bool fast = false;         // the fast mode; only_8086 still holds, clocks are not counted
    // Where the program's code ends in its segment, as the linker's map
    // gives it; 0 for all of its file. Nothing may write to the code, and
    // nothing but the code (and the INT 20h at the PSP's start) may run.
    unsigned code_end = 0;
    // Offsets in the segment where nothing may be written, from guard_from
    // up to guard_to: from the end of the output buffer to as deep as the
    // tests let the stack go (com_memory.h). None when they are equal.
    unsigned guard_from = 0;
    unsigned guard_to = 0;
    // Offsets in the program's code to watch: each time an instruction at
    // one of them is about to run, the run's trace records it, with SI and
    // CX. A probe outside the code could never be reached: the run fails
    // at once.
    std::vector<unsigned> probes;
};

// The block's end as an offset in the program's segment: 10000h for 64 KiB
// or more.
unsigned block_end(const DosSetup& setup);

// One event of a run's trace, in the order they came: a probe reached, or a
// write to handle 1 asked of DOS (any handle 1's write is traced when the
// setup has probes).
struct TraceEvent {
    static constexpr int write = -1;
    int probe = write;       // the probe's index in the setup's, or write
    unsigned si = 0;         // at a probe: SI and CX
    unsigned cx = 0;
    unsigned count = 0;      // a write: the bytes asked
};

// How often a translated block ran: where it starts in the program's
// segment and its bytes.
struct BlockRuns {
    unsigned offset = 0;
    unsigned size = 0;
    uint64_t runs = 0;
};

struct DosRun {
    std::string out;             // what reached handle 1
    std::string err;             // what reached handle 2
    int status = -1;             // the exit code, or -1 when ended by INT 20h
    std::string calls;           // the INT 21h functions called, AH for each
    std::vector<unsigned> writes;   // the bytes asked of DOS in each write (function 40h), any handle
    std::string fault;           // why the run failed; empty for a clean end
    uint64_t instructions = 0;   // exact mode: a REP string instruction counts once
    uint64_t steps = 0;          // the same, each repetition of one counted
    size_t reads_before_write = 0;   // bytes of the environment read before the first write
    size_t reads_after_write = 0;
    uint64_t clocks_8088 = 0;    // only_8086 runs alone
    std::vector<uint64_t> clocks_at;   // profile runs: the clocks of each offset in the program's segment
    // Exact mode: the lowest SP any instruction started with, or that an
    // interrupt's frame (FLAGS, CS, IP) reached.
    unsigned lowest_sp = 0;
    std::vector<TraceEvent> trace;   // with probes
    std::vector<BlockRuns> blocks;   // fast mode: each block that ran
};

DosRun run_com(const std::string& program, const DosSetup& setup);

// The 8088 clocks of a run as milliseconds of a 4.77 MHz PC or XT.
inline double ms_at_4_77_mhz(uint64_t clocks)
{
    return double(clocks) / 4772.727;
}
