// What an 8086 has and what came after it, by the bytes of an instruction:
// the disassembly check and the in-process emulator hold code to the same
// rule.
#pragma once

// The prefixes an 8086 has: LOCK, REP, REPNE and the four segment
// overrides.
inline bool prefix_8086(unsigned byte)
{
    return byte == 0xf0 || byte == 0xf2 || byte == 0xf3 || byte == 0x26 || byte == 0x2e ||
           byte == 0x36 || byte == 0x3e;
}

// What the 186, 286 and 386 added, by the first byte after any prefixes an
// 8086 has: PUSHA, POPA, BOUND; PUSH and IMUL with an immediate; INS, OUTS;
// shifts by an immediate count; ENTER, LEAVE; the 0Fh two-byte opcodes. And
// the 386's own prefixes: operand size, address size, FS and GS.
inline bool added_after_8086(unsigned opcode)
{
    return (opcode >= 0x60 && opcode <= 0x62) || opcode == 0x68 || opcode == 0x69 ||
           opcode == 0x6a || opcode == 0x6b || (opcode >= 0x6c && opcode <= 0x6f) ||
           opcode == 0xc0 || opcode == 0xc1 || opcode == 0xc8 || opcode == 0xc9 || opcode == 0x0f ||
           opcode == 0x66 || opcode == 0x67 || opcode == 0x64 || opcode == 0x65;
}
