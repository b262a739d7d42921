// An 8088's clocks for one instruction, from Intel's 8086/8088 timing
// table: the exact mode's estimate of a PC or XT's time.
#pragma once

#include <cstdint>

namespace emulator {

// The clocks of the instruction in bytes (size of them, prefixes
// included), as it ran: cl is CL as it began, jumped whether it went
// elsewhere than the next instruction, accesses and words the memory
// accesses it made and the words among them. False, and clocks left
// alone, for an opcode the table lacks (in opcode).
bool clocks_8088(const uint8_t* bytes, unsigned size, unsigned cl, bool jumped, unsigned accesses,
                 unsigned words, uint64_t& clocks, unsigned& opcode);

}  // namespace emulator
