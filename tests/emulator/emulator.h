// What the emulator's files share: where things lie in the emulated
// megabyte, the machine a run is made on, and the hooks and steps both
// modes take. Not for the tests, which see emulated_dos.h alone.
#pragma once

#include "emulated_dos.h"

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace emulator {

// Where things lie in the emulated megabyte. The program's segment starts
// a little below 10000h (program_segment_for); the environment ends at
// 30000h, so that a block of a whole number of paragraphs ends on the last
// byte mapped. Nothing else is mapped.
constexpr uint64_t environment_area = 0x20000;
constexpr uint64_t environment_end = 0x30000;
constexpr size_t largest_environment = 32768;

// One instruction as it runs: its bytes, and the memory it touched.
struct Running {
    uint64_t address = ~uint64_t(0);
    uint8_t bytes[16] = {};
    unsigned size = 0;
    unsigned cl = 0;
    unsigned accesses = 0;
    unsigned words = 0;
};

// What the fast mode knows of a translated block: its instructions, from
// the first time it ran, and how often it has run in this run.
struct Block {
    unsigned offset = 0;
    unsigned size = 0;
    uint64_t instructions = 0;
    std::string fault;   // an instruction an 8086 lacks, or one not understood
    uint64_t runs = 0;
};

struct Machine {
    uc_engine* uc = nullptr;
    unsigned program_segment = 0;
    uint64_t program_base = 0;      // its linear address
    const DosSetup* setup = nullptr;
    DosRun* run = nullptr;
    uint64_t program_top = 0;       // the first linear address past the program's memory
    uint64_t code_start = 0;        // the code's linear addresses, from its start at 100h
    uint64_t code_top = 0;          // up to here
    uint64_t guard_start = 0;       // where no write may land: the setup's guard
    uint64_t guard_top = 0;
    uint64_t environment = 0;       // the block's linear address
    size_t environment_size = 0;
    size_t disk_room = 0;
    bool wrote = false;
    bool ended = false;
    Running now;
    // The fast mode's blocks, by where they start and their size, kept
    // from run to run; the ones that ran in this run.
    std::unordered_map<uint64_t, size_t> block_index;
    std::vector<Block> blocks;
    std::vector<size_t> ran;
    struct Recent {
        uint64_t key = ~uint64_t(0);
        size_t index = 0;
    };
    static constexpr size_t recent_blocks = 1024;
    Recent recent[recent_blocks];

    void fail(const std::string& why)
    {
        if (run->fault.empty())
            run->fault = why;
        uc_emu_stop(uc);
    }
};

std::string hex(uint64_t value);
unsigned reg16(uc_engine* uc, int reg);
void set_reg16(uc_engine* uc, int reg, unsigned value);
std::string ran_past(uint64_t step_limit);

// The program's segment: it starts where the program's file, its code and
// constants, ends on a 4 KiB page of the emulator's, so that what the
// program writes above it, its data, its copy of the environment and its
// output, lies in pages of their own. The emulator watches each write to a
// page that holds translated code, at the cost of a slow path and an
// allocation for each, which would otherwise be most of a fast run.
unsigned program_segment_for(const std::string& program);

// The hooks both modes add: a read or write outside the program's memory
// and its environment, which counts the environment's reads; an access
// where nothing is mapped; INT 20h and INT 21h, DOS's services
// (dos_services.cpp).
void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data);
// The rules on_memory holds an access to, without counting it.
void check_access(Machine& m, bool write, uint64_t address, unsigned size);
// What the CPU pushes for an INT, FLAGS, CS and IP below SP, written there
// as the program's own write would be, and seen by the lowest SP.
void push_interrupt_frame(Machine& m);
// An instruction at address about to run: for each of the setup's probes
// there, its index, SI and CX go to the run's trace.
void trace_probes(Machine& m, uint64_t address);
bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data);
void on_interrupt(uc_engine* uc, uint32_t number, void* data);

// The block's paragraphs from the PSP, as the PSP's word at 2 gives them.
unsigned block_paragraphs(const DosSetup& setup);
// What the environment's area holds after the block: DOS 3's trailer.
std::string environment_area_at_start(const DosSetup& setup);
// Where the block starts, so that the area ends on the last byte mapped.
uint64_t environment_at(const DosSetup& setup);

// The linear addresses of the program's memory, code and guard, in m.
void place_code_and_guard(Machine& m, const std::string& program, const DosSetup& setup);
// Whether address, where an instruction or a translated block starts, and
// size bytes from it, lie in the program's code (or the PSP's INT 20h);
// else the run fails.
bool runs_in_code(Machine& m, uint64_t address, uint64_t size);

void segment_at_start(std::vector<uint8_t>& image, const std::string& program,
                      const DosSetup& setup, unsigned program_segment, uint64_t environment);
void start_registers(uc_engine* uc, const DosSetup& setup, unsigned program_segment);
void end_run(Machine& m, uc_err error, uint64_t where);

// The two modes (exact_mode.cpp, fast_mode.cpp).
DosRun run_exactly(const std::string& program, const DosSetup& setup);
DosRun run_fast(const std::string& program, const DosSetup& setup);

}  // namespace emulator
