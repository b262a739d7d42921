#include "clocks_8088.h"

#include "cpu_8086.h"

namespace emulator {

namespace {

// --- An 8088's clocks, from Intel's 8086/8088 timing table ---
//
// Each instruction costs its clocks from the table (the 8086 figures), with
// the effective-address clocks for a memory operand, 2 for each segment
// override or LOCK prefix, and 4 more for each word the instruction moves
// over the 8088's 8-bit bus (counted from the memory accesses the emulator
// sees). A conditional jump costs what it costs taken or not, a repeated
// string instruction 9 plus its clocks a repetition, a shift by CL 4 a bit.
// Where the table gives a range (MUL, DIV), the most. INT costs the 8088's
// 71, its five words included, since DOS's own work is not ORVIK's. The
// prefetch queue is ignored: an estimate, not a cycle-exact count.

// The clocks to form an effective address, by mod and r/m; 0 for a register.
unsigned ea_clocks(unsigned modrm)
{
    const unsigned mod = modrm >> 6;
    const unsigned rm = modrm & 7;
    if (mod == 3)
        return 0;
    if (mod == 0) {
        static const unsigned no_displacement[8] = {7, 8, 8, 7, 5, 5, 6, 5};
        return no_displacement[rm];
    }
    static const unsigned with_displacement[8] = {11, 12, 12, 11, 9, 9, 9, 9};
    return with_displacement[rm];
}

// What the table says of one instruction.
struct Timing {
    unsigned clocks = 0;        // with the effective address
    unsigned not_taken = 0;     // a conditional jump: clocks when it falls through
    bool conditional = false;
    unsigned a_repetition = 0;  // a string instruction: clocks a repetition under REP
    unsigned accesses = 0;      // and its memory accesses a repetition
    bool known = true;
};

// reg: clocks with a register operand; mem: with memory, before the
// effective address.
Timing by_operand(unsigned modrm, unsigned reg, unsigned mem)
{
    Timing t;
    t.clocks = (modrm >> 6) == 3 ? reg : mem + ea_clocks(modrm);
    return t;
}

Timing plain(unsigned clocks)
{
    Timing t;
    t.clocks = clocks;
    return t;
}

Timing jump(unsigned taken, unsigned not_taken)
{
    Timing t;
    t.clocks = taken;
    t.not_taken = not_taken;
    t.conditional = true;
    return t;
}

Timing string(unsigned once, unsigned a_repetition, unsigned accesses)
{
    Timing t;
    t.clocks = once;
    t.a_repetition = a_repetition;
    t.accesses = accesses;
    return t;
}

// op: the opcode; modrm: the byte after it; cl: CL as the instruction starts.
Timing timing(unsigned op, unsigned modrm, unsigned cl)
{
    const unsigned reg = (modrm >> 3) & 7;
    if (op < 0x40 && (op & 7) < 4) {            // ADD, OR, ADC, SBB, AND, SUB, XOR, CMP
        const bool to_memory = (op & 2) == 0;
        const bool compare = (op & 0x38) == 0x38;
        return by_operand(modrm, 3, to_memory && !compare ? 16 : 9);
    }
    if (op < 0x40 && (op & 7) < 6)              // the same on AL or AX, with an immediate
        return plain(4);
    if (op < 0x40 && (op & 0xe7) == 0x06)       // PUSH segment
        return plain(10);
    if (op < 0x40 && (op & 0xe7) == 0x07)       // POP segment
        return plain(8);
    if (op == 0x27 || op == 0x2f)               // DAA, DAS
        return plain(4);
    if (op == 0x37 || op == 0x3f)               // AAA, AAS
        return plain(8);
    if (op >= 0x40 && op <= 0x4f)               // INC, DEC register
        return plain(2);
    if (op >= 0x50 && op <= 0x57)               // PUSH register
        return plain(11);
    if (op >= 0x58 && op <= 0x5f)               // POP register
        return plain(8);
    if (op >= 0x70 && op <= 0x7f)               // Jcc
        return jump(16, 4);
    if (op >= 0x80 && op <= 0x83)               // the ALU with an immediate
        return by_operand(modrm, 4, reg == 7 ? 10 : 17);
    if (op == 0x84 || op == 0x85)               // TEST
        return by_operand(modrm, 3, 9);
    if (op == 0x86 || op == 0x87)               // XCHG
        return by_operand(modrm, 4, 17);
    if (op == 0x88 || op == 0x89 || op == 0x8c) // MOV to r/m
        return by_operand(modrm, 2, 9);
    if (op == 0x8a || op == 0x8b || op == 0x8e) // MOV from r/m
        return by_operand(modrm, 2, 8);
    if (op == 0x8d)                             // LEA
        return plain(2 + ea_clocks(modrm));
    if (op == 0x8f)                             // POP r/m
        return by_operand(modrm, 8, 17);
    if (op == 0x90)                             // NOP
        return plain(3);
    if (op >= 0x91 && op <= 0x97)               // XCHG AX, register
        return plain(3);
    switch (op) {
    case 0x98: return plain(2);                 // CBW
    case 0x99: return plain(5);                 // CWD
    case 0x9a: return plain(28);                // CALL far
    case 0x9c: return plain(10);                // PUSHF
    case 0x9d: return plain(8);                 // POPF
    case 0x9e: case 0x9f: return plain(4);      // SAHF, LAHF
    case 0xa0: case 0xa1: case 0xa2: case 0xa3: return plain(10);   // MOV with AL or AX
    case 0xa4: case 0xa5: return string(18, 17, 2);   // MOVS
    case 0xa6: case 0xa7: return string(22, 22, 2);   // CMPS
    case 0xa8: case 0xa9: return plain(4);            // TEST AL or AX, immediate
    case 0xaa: case 0xab: return string(11, 10, 1);   // STOS
    case 0xac: case 0xad: return string(12, 13, 1);   // LODS
    case 0xae: case 0xaf: return string(15, 15, 1);   // SCAS
    case 0xc2: return plain(12);                // RET, popping an immediate
    case 0xc3: return plain(8);                 // RET
    case 0xc4: case 0xc5: return plain(16 + ea_clocks(modrm));   // LES, LDS
    case 0xc6: case 0xc7: return by_operand(modrm, 4, 10);       // MOV r/m, immediate
    case 0xca: return plain(17);                // RETF, popping an immediate
    case 0xcb: return plain(18);                // RETF
    case 0xcd: return plain(71);                // INT: the 8088's, its words included
    case 0xd0: case 0xd1: return by_operand(modrm, 2, 15);                 // shift by 1
    case 0xd2: case 0xd3: return by_operand(modrm, 8 + 4 * cl, 20 + 4 * cl);   // by CL
    case 0xd4: return plain(83);                // AAM
    case 0xd5: return plain(60);                // AAD
    case 0xd7: return plain(11);                // XLAT
    case 0xe0: return jump(19, 5);              // LOOPNE
    case 0xe1: return jump(18, 6);              // LOOPE
    case 0xe2: return jump(17, 5);              // LOOP
    case 0xe3: return jump(18, 6);              // JCXZ
    case 0xe8: return plain(19);                // CALL near
    case 0xe9: case 0xea: case 0xeb: return plain(15);   // JMP
    case 0xf5: case 0xf8: case 0xf9: case 0xfa: case 0xfb: case 0xfc: case 0xfd:
        return plain(2);                        // CMC, CLC, STC, CLI, STI, CLD, STD
    case 0xf6: case 0xf7: {
        const bool word = op == 0xf7;
        switch (reg) {
        case 0: return by_operand(modrm, 5, 11);                           // TEST immediate
        case 2: case 3: return by_operand(modrm, 3, 16);                   // NOT, NEG
        case 4: return by_operand(modrm, word ? 133 : 77, word ? 139 : 83);     // MUL
        case 5: return by_operand(modrm, word ? 154 : 98, word ? 160 : 104);    // IMUL
        case 6: return by_operand(modrm, word ? 162 : 90, word ? 168 : 96);     // DIV
        case 7: return by_operand(modrm, word ? 184 : 112, word ? 190 : 118);   // IDIV
        }
        break;
    }
    case 0xfe: case 0xff:
        switch (reg) {
        case 0: case 1: return by_operand(modrm, 3, 15);   // INC, DEC
        case 2: return by_operand(modrm, 16, 21);          // CALL near, indirect
        case 4: return by_operand(modrm, 11, 18);          // JMP near, indirect
        case 6: return by_operand(modrm, 11, 16);          // PUSH r/m
        }
        break;
    }
    if (op >= 0xb0 && op <= 0xbf)               // MOV register, immediate
        return plain(4);
    Timing unknown;
    unknown.known = false;
    return unknown;
}

}  // namespace

bool clocks_8088(const uint8_t* bytes, unsigned size, unsigned cl, bool jumped, unsigned accesses,
                 unsigned words, uint64_t& clocks, unsigned& opcode)
{
    unsigned at = 0;
    unsigned prefixes = 0;
    bool repeated = false;
    while (at < size && prefix_8086(bytes[at])) {
        if (bytes[at] == 0xf2 || bytes[at] == 0xf3)
            repeated = true;
        else
            ++prefixes;
        ++at;
    }
    opcode = at < size ? bytes[at] : 0;
    const unsigned modrm = at + 1 < size ? bytes[at + 1] : 0;
    const Timing t = timing(opcode, modrm, cl);
    if (!t.known)
        return false;
    clocks = 2 * prefixes + 4 * uint64_t(words);
    if (t.conditional && jumped)
        clocks += t.clocks;
    else if (t.conditional)
        clocks += t.not_taken;
    else if (repeated && t.accesses != 0)
        clocks += 9 + uint64_t(t.a_repetition) * (accesses / t.accesses);
    else
        clocks += t.clocks;
    return true;
}

}  // namespace emulator
