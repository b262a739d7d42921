// A .COM program run in this process on an emulated x86 in real mode
// (Unicorn, from QEMU's core), in the machine DOS hands a .COM: its PSP and
// the environment block, exact, and the DOS services ORVIK uses, answered
// as DOS answers them. Anything else the program does fails the run: any
// other interrupt or function, a read or write outside its own memory and
// its environment, running past a step limit, and in the 8086 build any
// instruction an 8086 lacks. Each run is counted exactly: instructions and
// steps, bytes of the environment read, and an estimate of an 8088's
// clocks, in all and by address.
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

struct DosSetup {
    std::string environment;   // the block, its closing NULs included
    std::string tail;          // the command tail, without its count and CR
    unsigned dos_major = 5;    // 1 for DOS 1.x, which refuses every call above 2Eh
    unsigned dos_minor = 0;
    Stdout out = Stdout::File;
    size_t disk_room = SIZE_MAX;
    // What a file's disk does with a write that does not fit: writes what
    // fits (FreeDOS), or nothing of it (MS-DOS 2.00 and 4.00, DR-DOS).
    bool whole_writes_only = false;
    // SP at the start: FFFEh when DOS has 64 KiB to give, lower when memory
    // is short. The program owns its segment up to SP + 2 and no further.
    unsigned sp = 0xfffe;
    bool only_8086 = false;    // fail at an instruction an 8086 lacks, count 8088 clocks
    bool profile = false;      // with only_8086: the clocks by address, in clocks_at
    uint64_t step_limit = 20000000;
};

struct DosRun {
    std::string out;             // what reached handle 1
    std::string err;             // what reached handle 2
    int status = -1;             // the exit code, or -1 when ended by INT 20h
    std::string calls;           // the INT 21h functions called, AH for each
    std::string fault;           // why the run failed; empty for a clean end
    uint64_t instructions = 0;   // a REP string instruction counts once
    uint64_t steps = 0;          // the same, each repetition of one counted
    size_t reads_before_write = 0;   // bytes of the environment read before the first write
    size_t reads_after_write = 0;
    uint64_t clocks_8088 = 0;    // only_8086 runs alone
    std::vector<uint64_t> clocks_at;   // profile runs: the clocks of each offset in the program's segment
};

DosRun run_com(const std::string& program, const DosSetup& setup);

// The 8088 clocks of a run as milliseconds of a 4.77 MHz PC or XT.
inline double ms_at_4_77_mhz(uint64_t clocks)
{
    return double(clocks) / 4772.727;
}
