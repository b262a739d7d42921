// The bound every run of ORVIK.COM keeps, whatever DOS hands it (the
// block, the memory, where standard output goes, the DOS version, the
// room on the disk): steps (instructions, each repetition of a string
// instruction counted) at most A for each byte of the environment block
// plus B. The fuzz target holds every run to it, and in_process_test the
// runs it sweeps across the output buffer's edge.
//
// Each term is measured apart, so that any block is covered by the sum
// (bench/README.md has the figures):
//   - A, 12.25 steps: at least what a byte costs in each part, the dearest
//     12.15: a byte the output looks at (a line end, a control byte, a
//     Ctrl-Z, copied or left out) in a value, at the lowest SP, where the
//     buffer holds 256 bytes and is written out every 128 bytes of text;
//     the start-up's measure and copy and the pass's scan included. The
//     pass's dearest entries (USER10= again and again, PATH=, USER1 with no
//     '=') take 11.9;
//   - B, 40,000 steps: at least the dearest fixed cost, the report of all
//     34 names with empty values (each padded with 20 blanks) at the
//     lowest SP, 38,200 steps beyond A for its 265 bytes.
// The dearest blocks known have both: that report before a PATH of LFs, or
// of control bytes and Ctrl-Zs, at the lowest SP, 32,000 bytes in all:
// 426,100 steps, 13.3 a byte.
// It keeps a run within 0.15 s under DOSBox at 3,000 cycles/ms, about a
// slow 386: DOSBox runs ORVIK.COM at 2.88 million steps a second and more
// (the slowest rate of the shapes dos_bench times that run 0.1 s or
// longer: floods of short entries; long values run at 3.3 million and
// more), and a 32,000-byte block at the bound takes 12.25 x 32,000 +
// 40,000 = 432,000 steps, 0.150 s.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t bound_quarter_steps_a_byte = 49;   // A, in quarters of a step
constexpr uint64_t bound_fixed_steps = 40000;         // B

inline uint64_t step_bound(size_t block_size)
{
    return (bound_quarter_steps_a_byte * block_size + 3) / 4 + bound_fixed_steps;
}
