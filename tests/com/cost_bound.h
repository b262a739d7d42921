// The bound every run of ORVIK.COM keeps, whatever DOS hands it (the
// block, the memory, where standard output goes, the DOS version, the
// room on the disk): its cost, the steps it runs (instructions, each
// repetition of a string instruction counted) and DOS's work for each of
// its writes, at most A for each byte of the environment block plus B;
// with an output buffer smaller than most_buffered, what the more writes
// it makes cost (W); and on a disk that fills up, what the writes that
// find it full add. The fuzz target holds every run to it, and
// in_process_test the runs it sweeps across the output buffer's edge.
//
// DOS's work for a write is the time DOSBox at 3,000 cycles/ms spends on
// it, stated in steps, one for each of its cycles (a step takes a little
// longer under DOSBox than a cycle, so this counts a write's time as more
// steps than it is). The term is a base, a cost a byte, and a most it
// reaches from about 1 KiB, whatever the size past that: DOSBox's own
// shape. dos_bench measures it with LAUNCH.COM timing thousands of writes
// of each of some sizes, and a row of dosbox_test holds it too.
//
// A and B are each measured apart, with the largest buffer, so that any
// block is covered by the sum (dos_bench prints the figures, each shape's
// cost a byte):
//   - A: at least what a byte costs in each part, the dearest a byte the
//     output looks at (a line end, a control byte, a Ctrl-Z copied or left
//     out) in a value, with the start-up's measure and copy, the pass's
//     scan and its share of the writes;
//   - B: at least the dearest fixed cost, the report of all 34 names with
//     empty values (each padded with 20 blanks), beyond A for its bytes.
// W, for a buffer smaller than most_buffered: every write but the last
// takes half the buffer, less a byte, or more (cost_model.h), of a report
// of at most two bytes a byte of the block (a line end is CR LF) plus
// report_beyond_the_block, the table's padding and the fixed texts, which
// a row holds against the full report of empty values. Each write costs
// the program write_program_steps of its own (the call of copy_text that
// ran out of room, one more that may, and the write's call of DOS; a row
// holds it against runs in the least and the largest buffer), and DOS's
// work for its bytes, which is at most the term of a full buffer a write,
// and at most the term's base a write and its cost a byte for every byte.
// A and B pay for the writes of the largest buffer; W counts them all
// again, on top.
// A run on a disk that fills up may take full_disk_steps() more: the
// output tries the write that did not fit again in halves, each at most
// twice, down to a byte (output.cpp).
// The bound of a 32,000-byte block with the largest buffer keeps a run
// within the time bench_shapes.h allows it under DOSBox at 3,000 cycles/ms:
// dos_bench measures the slowest rate at which DOSBox runs a cost of 0.1 s
// or more and the time the bound takes at it.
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
constexpr uint64_t write_program_steps = 120;
constexpr uint64_t report_beyond_the_block = 1024;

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

// The most writes a buffer of buffer bytes makes of the report of a block
// of block_size bytes.
inline uint64_t most_writes(size_t block_size, unsigned buffer)
{
    return (2 * block_size + report_beyond_the_block) / (buffer / 2 - 1) + 1;
}

// W: what the writes of a buffer smaller than most_buffered may cost.
inline uint64_t smaller_buffer_steps(size_t block_size, unsigned buffer)
{
    if (buffer >= most_buffered)
        return 0;
    const uint64_t writes = most_writes(block_size, buffer);
    const uint64_t bytes = 2 * block_size + report_beyond_the_block;
    const uint64_t dos = std::min(writes * write_steps(buffer),
                                  writes * write_base_steps + write_tenths_of_steps_a_byte * bytes / 10);
    return writes * write_program_steps + dos;
}

// The bound of a run with a block of block_size bytes and an output
// buffer of buffer bytes (com_memory.h's output_buffer_size).
inline uint64_t step_bound(size_t block_size, unsigned buffer)
{
    return (bound_quarter_steps_a_byte * block_size + 3) / 4 + bound_fixed_steps +
           smaller_buffer_steps(block_size, buffer);
}

// What a disk that fills up may add: two writes of each half of the
// largest buffer, down to one byte.
inline uint64_t full_disk_steps()
{
    uint64_t steps = 0;
    for (unsigned half = most_buffered; half != 0; half /= 2)
        steps += 2 * write_steps(half);
    return steps;
}
