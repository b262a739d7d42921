// The bound every run of ORVIK.COM keeps, whatever DOS hands it (the
// block, the memory, where standard output goes, the DOS version, the
// room on the disk): its cost, the steps it runs (instructions, each
// repetition of a string instruction counted) and DOS's work for each of
// its writes, at most A for each byte of the environment block plus B,
// and on a disk that fills up, what the writes that find it full add. The
// fuzz target holds every run to it, and in_process_test the runs it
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
//   - A, 12 steps: at least what a byte costs in each part, the dearest a
//     byte the output looks at (a line end, a control byte, a Ctrl-Z
//     copied or left out) in a value, about 11.75 with the start-up's
//     measure and copy, the pass's scan and its share of the writes, and
//     at most 12.0 were every write to take no more than half the buffer;
//   - B, 42,000 steps: at least the dearest fixed cost, the report of all
//     34 names with empty values (each padded with 20 blanks), about
//     39,900 beyond A for its 264 bytes (the g++ build's 39,100).
// A run on a disk that fills up may take full_disk_steps() more: the
// output tries the write that did not fit again in halves, each at most
// twice, down to a byte (output.cpp).
// The bound of a 32,000-byte block, 12 x 32,000 + 42,000 = 426,000 steps,
// keeps a run within 0.15 s under DOSBox at 3,000 cycles/ms: dos_bench
// measures the slowest rate at which DOSBox runs a cost of 0.1 s or more
// (floods of short entries, about 2.88 million steps a second) and the
// time the bound takes at it.
#pragma once

#include "com_memory.h"
#include "emulated_dos.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

constexpr uint64_t write_base_steps = 16;
constexpr uint64_t write_tenths_of_steps_a_byte = 37;
constexpr uint64_t write_most_steps = 1950;

constexpr uint64_t bound_quarter_steps_a_byte = 48;   // A, in quarters of a step
constexpr uint64_t bound_fixed_steps = 42000;         // B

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

// What a disk that fills up may add: two writes of each half of the
// largest buffer, down to one byte.
inline uint64_t full_disk_steps()
{
    uint64_t steps = 0;
    for (unsigned half = com_most_buffered; half != 0; half /= 2)
        steps += 2 * write_steps(half);
    return steps;
}
