// How many bytes an x86 instruction takes in real mode, where operands and
// addresses are 16 bits unless a 66h or 67h prefix makes them 32: what the
// in-process emulator's fast mode needs to count the instructions of a
// block it has not seen before. It knows the 8086's instructions and the
// 186's, 286's and 386's that a compiler emits; for anything else it gives
// 0, and the run fails rather than count wrong.
#pragma once

#include <cstddef>
#include <cstdint>

namespace instruction_length_detail {

// The bytes a ModR/M byte and what follows it take, the ModR/M included.
inline unsigned modrm_bytes(const uint8_t* at, size_t left, bool address32)
{
    if (left == 0)
        return 0;
    const unsigned mod = at[0] >> 6;
    const unsigned rm = at[0] & 7;
    if (mod == 3)
        return 1;
    if (!address32) {
        if (mod == 0)
            return rm == 6 ? 3 : 1;
        return mod == 1 ? 2 : 3;
    }
    unsigned bytes = 1;
    unsigned base = rm;
    if (rm == 4) {   // a SIB byte
        if (left < 2)
            return 0;
        base = at[1] & 7;
        ++bytes;
    }
    if (mod == 0)
        return bytes + (base == 5 ? 4 : 0);
    return bytes + (mod == 1 ? 1 : 4);
}

}  // namespace instruction_length_detail

inline unsigned instruction_length(const uint8_t* code, size_t available)
{
    using instruction_length_detail::modrm_bytes;
    size_t at = 0;
    bool operand32 = false;
    bool address32 = false;
    for (; at < available && at < 15; ++at) {
        const uint8_t b = code[at];
        if (b == 0x66)
            operand32 = true;
        else if (b == 0x67)
            address32 = true;
        else if (!(b == 0x26 || b == 0x2e || b == 0x36 || b == 0x3e || b == 0x64 || b == 0x65 ||
                   b == 0xf0 || b == 0xf2 || b == 0xf3))
            break;
    }
    if (at >= available)
        return 0;
    const unsigned op = code[at++];
    const unsigned immediate = operand32 ? 4 : 2;   // a word or a dword operand
    const unsigned offset = address32 ? 4 : 2;
    const uint8_t* rest = code + at;
    const size_t left = available - at;
    unsigned tail = 0;   // bytes after the opcode
    bool known = true;

    auto with_modrm = [&](unsigned immediate_bytes) {
        const unsigned m = modrm_bytes(rest, left, address32);
        known = m != 0;
        return m + immediate_bytes;
    };

    if (op == 0x0f) {
        if (left == 0)
            return 0;
        const unsigned op2 = rest[0];
        ++at;
        ++rest;
        const size_t left2 = left - 1;
        auto modrm2 = [&](unsigned immediate_bytes) {
            const unsigned m = modrm_bytes(rest, left2, address32);
            known = m != 0;
            return m + immediate_bytes;
        };
        if (op2 >= 0x80 && op2 <= 0x8f)                        // Jcc near
            tail = immediate;
        else if ((op2 >= 0x90 && op2 <= 0x9f) || op2 == 0xa3 || op2 == 0xab || op2 == 0xb3 ||
                 op2 == 0xbb || op2 == 0xa5 || op2 == 0xad || op2 == 0xaf || op2 == 0xb6 ||
                 op2 == 0xb7 || op2 == 0xbe || op2 == 0xbf || op2 == 0xbc || op2 == 0xbd ||
                 op2 == 0x00 || op2 == 0x01 || op2 == 0xb0 || op2 == 0xb1 || op2 == 0xc0 ||
                 op2 == 0xc1)                                   // SETcc, BT.., SHxD, IMUL, MOVZX, ...
            tail = modrm2(0);
        else if (op2 == 0xba || op2 == 0xa4 || op2 == 0xac)    // BT.. and SHxD with an immediate
            tail = modrm2(1);
        else if (op2 == 0xa0 || op2 == 0xa1 || op2 == 0xa8 || op2 == 0xa9 ||
                 (op2 >= 0xc8 && op2 <= 0xcf))                  // PUSH/POP FS, GS; BSWAP
            tail = 0;
        else
            return 0;
        return known ? unsigned(at) + tail : 0;
    }

    if (op < 0x40 && (op & 7) < 4)
        tail = with_modrm(0);                                   // the ALU, register and r/m
    else if (op < 0x40 && (op & 7) == 4)
        tail = 1;                                               // on AL with an immediate
    else if (op < 0x40 && (op & 7) == 5)
        tail = immediate;                                       // on AX
    else if (op < 0x40 || (op >= 0x40 && op <= 0x61) || (op >= 0x6c && op <= 0x6f) ||
             (op >= 0x90 && op <= 0x99) || (op >= 0x9b && op <= 0x9f) ||
             (op >= 0xa4 && op <= 0xa7) || (op >= 0xaa && op <= 0xaf) || op == 0xc3 ||
             op == 0xc9 || op == 0xcb || op == 0xcc || op == 0xce || op == 0xcf ||
             op == 0xd6 || op == 0xd7 || (op >= 0xec && op <= 0xef) || op == 0xf1 ||
             op == 0xf4 || op == 0xf5 || (op >= 0xf8 && op <= 0xfd))
        tail = 0;                                               // no operand bytes
    else if (op == 0x62 || op == 0x63 || (op >= 0x84 && op <= 0x8f) || op == 0xc4 ||
             op == 0xc5 || (op >= 0xd0 && op <= 0xd3) || (op >= 0xd8 && op <= 0xdf) ||
             op == 0xfe || op == 0xff)
        tail = with_modrm(0);
    else if (op == 0x69 || op == 0x81 || op == 0xc7)
        tail = with_modrm(immediate);
    else if (op == 0x6b || (op >= 0x80 && op <= 0x83) || op == 0xc0 || op == 0xc1 || op == 0xc6)
        tail = with_modrm(1);
    else if (op == 0xf6 || op == 0xf7) {
        const bool test = left != 0 && ((rest[0] >> 3) & 7) < 2;   // TEST takes an immediate
        tail = with_modrm(test ? (op == 0xf6 ? 1 : immediate) : 0);
    } else if (op == 0x68 || (op >= 0xb8 && op <= 0xbf) || op == 0xa9 || op == 0xe8 || op == 0xe9)
        tail = immediate;
    else if (op == 0x6a || (op >= 0x70 && op <= 0x7f) || op == 0xa8 || (op >= 0xb0 && op <= 0xb7) ||
             op == 0xcd || op == 0xd4 || op == 0xd5 || (op >= 0xe0 && op <= 0xe7) || op == 0xeb)
        tail = 1;
    else if (op >= 0xa0 && op <= 0xa3)
        tail = offset;                                          // MOV with a memory offset
    else if (op == 0x9a || op == 0xea)
        tail = immediate + 2;                                   // a far pointer
    else if (op == 0xc2 || op == 0xca)
        tail = 2;
    else if (op == 0xc8)
        tail = 3;
    else
        return 0;
    return known ? unsigned(at) + tail : 0;
}
