// ORVIK.COM's memory as its start-up lays it out, for the tests that run
// it in-process: the least memory it runs in with a given environment
// block, handed over DOS's way or DOSBox's, and the guards the emulator
// keeps on its code and past its output buffer. What is worked out here
// is read from the linker's map and from the sizes the program is built
// to (com_sizes.h, which machine.asm and output.cpp read too).
#pragma once

#include "com_map.h"
#include "emulated_dos.h"

#include <string>
#include <utility>

// Below the top of memory, above the copy of the environment: at least
// least_buffered bytes of free memory for the output and stack_reserve for
// the stack; the output's buffer is that free memory, up to most_buffered.
// A run may take deepest_stack bytes of stack before it is a fault.
#define COM_SIZE(name, value) constexpr unsigned name = value;
#include "com_sizes.h"
#undef COM_SIZE

// Where a build's code and data end, and the one place in its code the
// tests watch, from NAME.map beside NAME.COM; zeros when the map cannot be
// read.
struct ComMap {
    unsigned code_end = 0;
    unsigned data_end = 0;
    unsigned copy_text_end = 0;   // where every call of copy_text ends
};

inline ComMap com_map_of(const std::string& com)
{
    const std::string map = com.substr(0, com.rfind('.')) + ".map";
    return {code_end_in_map(map.c_str()), data_end_in_map(map.c_str()),
            symbol_in_map(map.c_str(), "copy_text_end")};
}

// What the map did not give, as a sentence; empty when it gave all. A test
// that goes on without any of them would check nothing where it looks.
inline std::string missing_from(const ComMap& map)
{
    std::string missing;
    for (const auto& [offset, name] : {std::pair<unsigned, const char*>{map.code_end, "the code's end"},
                                       {map.data_end, "the data's end"},
                                       {map.copy_text_end, "copy_text_end"}})
        if (offset == 0)
            missing += std::string(missing.empty() ? "no " : ", no ") + name;
    return missing.empty() ? "" : missing + " in the map";
}

// The top of the program's memory, where its stack starts: SP, or the end
// of its block where that is lower (DOSBox gives SP = FFFEh whatever the
// block).
inline unsigned memory_top(const DosSetup& setup)
{
    const unsigned end = block_end(setup);
    return setup.sp < end ? setup.sp : end;
}

// The lowest top of memory at which the start-up gives an environment
// block of block_size bytes the report: the data, the copy with a NUL of
// its own, the least free memory and the stack's reserve fit below it. Two
// bytes less and it says there is not enough memory. On DOS's kernels the
// top is SP itself: this is the lowest SP.
inline unsigned lowest_sp(const ComMap& map, size_t block_size)
{
    const unsigned needed = map.data_end + unsigned(block_size) + 1 + least_buffered + stack_reserve;
    return (needed + 1) & ~1u;
}

// The smallest memory block, in paragraphs, that gives the report: DOS's
// way, with SP in the block's last word; or DOSBox's, with SP at FFFEh and
// the block's end the top of memory.
inline unsigned lowest_paragraphs(const ComMap& map, size_t block_size, bool dosbox)
{
    return (lowest_sp(map, block_size) + (dosbox ? 0 : 2) + 15) / 16;
}

// The smallest block that holds the program and its data, with a
// paragraph above them for the message's interrupt frame: there the
// start-up can only say there is not enough memory.
inline unsigned smallest_paragraphs(const ComMap& map)
{
    return (map.data_end + 15) / 16 + 1;
}

// setup with SP as given and a block DOS's way, one that ends at the first
// paragraph at or above SP + 2: the lowest SP exactly, say, which no block
// of whole paragraphs gives.
inline DosSetup with_sp(DosSetup setup, unsigned sp)
{
    setup.sp = sp;
    setup.block_paragraphs = 0;
    return setup;
}

// setup with its memory a block of paragraphs from the PSP, handed over
// DOS's way or DOSBox's.
inline DosSetup with_block(DosSetup setup, unsigned paragraphs, bool dosbox)
{
    setup.block_paragraphs = paragraphs;
    setup.sp = dosbox || paragraphs >= 0x1000 ? 0xfffe : paragraphs * 16 - 2;
    return setup;
}

// The output's buffer: the free memory above the copy of the environment,
// up to most_buffered.
inline unsigned output_buffer_size(const DosSetup& setup, const ComMap& map)
{
    const unsigned free = memory_top(setup) - stack_reserve - map.data_end -
                          unsigned(setup.environment.size()) - 1;
    return free < most_buffered ? free : most_buffered;
}

// setup, for its block and memory, with the guards on the code and on the
// bytes from the end of the output buffer to as deep as the tests let the
// stack go. A top too low for the block gets no guard past the buffer: the
// program stops before it writes one.
inline DosSetup guarded(DosSetup setup, const ComMap& map)
{
    setup.code_end = map.code_end;
    const unsigned buffer = map.data_end + unsigned(setup.environment.size()) + 1;
    const unsigned top = memory_top(setup);
    if (top >= lowest_sp(map, setup.environment.size())) {
        setup.guard_from = buffer + output_buffer_size(setup, map);
        setup.guard_to = top - deepest_stack;
    }
    return setup;
}
