// The bound every run of ORVIK.COM keeps, whatever DOS hands it (the
// block, the memory, where standard output goes, the DOS version, the
// room on the disk): its cost, the steps it runs (instructions, each
// repetition of a string instruction counted) and DOS's work for each of
// its writes, at most A for each byte of the environment block plus B.
// The fuzz target holds every run to it, and in_process_test the runs it
// sweeps across the output buffer's edge.
//
// DOS's work for a write is the time DOSBox at 3,000 cycles/ms spends on
// it, stated in steps, one for each of its cycles (a step takes a little
// longer under DOSBox than a cycle, so this counts a write's time as more
// steps than it is). dos_bench measures it with LAUNCH.COM timing 16,384
// writes of one size: about 10 cycles for 1 byte, 3.6 a byte more up to a
// few hundred bytes, and about 1,900 from 1 KiB up, whatever the size past
// that. The term takes 16 steps and 3.7 a byte, up to 1,950.
//
// A and B are each measured apart, so that any block is covered by the
// sum (bench/README.md has the figures):
//   - A: at least what a byte costs in each part, the dearest a byte the
//     output looks at (a line end, a control byte, a Ctrl-Z copied or left
//     out) in a value, with the start-up's measure and copy, the pass's
//     scan and its share of the writes included;
//   - B: at least the dearest fixed cost, the report of all 34 names with
//     empty values (each padded with 20 blanks), beyond A for its 265
//     bytes, on a disk that fills up as it is written, which halves the
//     failed write down to a byte.
// It keeps a run within the time bench/README.md gives under DOSBox at
// 3,000 cycles/ms.
#pragma once

#include "emulated_dos.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

constexpr uint64_t write_base_steps = 16;
constexpr uint64_t write_tenths_of_steps_a_byte = 37;
constexpr uint64_t write_most_steps = 1950;

constexpr uint64_t bound_quarter_steps_a_byte = 48;   // A, in quarters of a step
constexpr uint64_t bound_fixed_steps = 50000;         // B

// DOS's work for a write of bytes, in steps.
inline uint64_t write_steps(unsigned bytes)
{
    return std::min(write_base_steps + write_tenths_of_steps_a_byte * bytes / 10, write_most_steps);
}

// A run's cost: its steps, and DOS's work for each of its writes.
inline uint64_t run_cost(const DosRun& run)
{
    uint64_t cost = run.steps;
    for (unsigned bytes : run.writes)
        cost += write_steps(bytes);
    return cost;
}

inline uint64_t step_bound(size_t block_size)
{
    return (bound_quarter_steps_a_byte * block_size + 3) / 4 + bound_fixed_steps;
}
