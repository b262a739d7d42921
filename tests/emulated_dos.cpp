#include "emulated_dos.h"

#include "cpu_8086.h"
#include "instruction_length.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Where things lie in the emulated megabyte. The program's segment starts
// a little below 10000h (program_segment_for); the environment ends at
// 30000h, so that a block of a whole number of paragraphs ends on the last
// byte mapped. Nothing else is mapped.
constexpr uint64_t environment_area = 0x20000;
constexpr uint64_t environment_end = 0x30000;
constexpr size_t largest_environment = 32768;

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

// One instruction as it runs: its bytes, and the memory it touched.
struct Running {
    uint64_t address = ~uint64_t(0);
    uint8_t bytes[16] = {};
    unsigned size = 0;
    unsigned cl = 0;
    unsigned accesses = 0;
    unsigned words = 0;
};

// Why a run that did not end within its steps failed, in both modes.
std::string ran_past(uint64_t step_limit)
{
    return "ran past " + std::to_string(step_limit) + " steps without ending";
}

// What the fast mode knows of a translated block: its instructions, from
// the first time it ran, and how often it has run in this run.
struct Block {
    unsigned offset = 0;
    unsigned size = 0;
    uint64_t instructions = 0;
    std::string fault;   // an instruction an 8086 lacks, or one not understood
    uint64_t runs = 0;
};

// The program's segment: it starts where the program's file, its code and
// constants, ends on a 4 KiB page of the emulator's, so that what the
// program writes above it, its data, its copy of the environment and its
// output, lies in pages of their own. The emulator watches each write to a
// page that holds translated code, at the cost of a slow path and an
// allocation for each, which would otherwise be most of a fast run.
unsigned program_segment_for(const std::string& program)
{
    const unsigned image_end = (0x100 + unsigned(program.size()) + 15) & ~15u;
    return (0x10000 - image_end % 0x1000) >> 4;
}

struct Machine {
    uc_engine* uc = nullptr;
    unsigned program_segment = 0;
    uint64_t program_base = 0;      // its linear address
    const DosSetup* setup = nullptr;
    DosRun* run = nullptr;
    uint64_t program_top = 0;       // the first linear address past the program's memory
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

std::string hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
    return text;
}

unsigned reg16(uc_engine* uc, int reg)
{
    uint16_t value = 0;
    uc_reg_read(uc, reg, &value);
    return value;
}

void set_reg16(uc_engine* uc, int reg, unsigned value)
{
    uint16_t v = uint16_t(value);
    uc_reg_write(uc, reg, &v);
}

void set_carry(uc_engine* uc, bool carry)
{
    uint32_t flags = 0;
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
    flags = carry ? flags | 1u : flags & ~1u;
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
}

// The clocks of the instruction that just ran, now that the next one is
// known (next: its address, or none at the end of the run).
void count_clocks(Machine& m, uint64_t next)
{
    const Running& i = m.now;
    if (i.size == 0 || !m.setup->only_8086)
        return;
    unsigned at = 0;
    unsigned prefixes = 0;
    bool repeated = false;
    while (at < i.size && prefix_8086(i.bytes[at])) {
        if (i.bytes[at] == 0xf2 || i.bytes[at] == 0xf3)
            repeated = true;
        else
            ++prefixes;
        ++at;
    }
    const unsigned op = at < i.size ? i.bytes[at] : 0;
    const unsigned modrm = at + 1 < i.size ? i.bytes[at + 1] : 0;
    const Timing t = timing(op, modrm, i.cl);
    if (!t.known) {
        m.fail("no 8088 timing for opcode " + hex(op) + " at " + hex(i.address));
        return;
    }
    uint64_t clocks = 2 * prefixes + 4 * uint64_t(i.words);
    if (t.conditional && next != i.address + i.size)
        clocks += t.clocks;
    else if (t.conditional)
        clocks += t.not_taken;
    else if (repeated && t.accesses != 0)
        clocks += 9 + uint64_t(t.a_repetition) * (i.accesses / t.accesses);
    else
        clocks += t.clocks;
    m.run->clocks_8088 += clocks;
    if (m.setup->profile)
        m.run->clocks_at[(i.address - m.program_base) & 0xffff] += clocks;
}

bool repeated_string(const Running& i)
{
    unsigned at = 0;
    bool repeated = false;
    for (; at < i.size && prefix_8086(i.bytes[at]); ++at)
        repeated = repeated || i.bytes[at] == 0xf2 || i.bytes[at] == 0xf3;
    return repeated && at < i.size && i.bytes[at] >= 0xa4 && i.bytes[at] <= 0xaf &&
           i.bytes[at] != 0xa8 && i.bytes[at] != 0xa9;
}

// Bits 12-15 of the FLAGS a PUSHF put on the stack, as an 8086 or a 286
// in real mode has them.
void play_older_cpu(Machine& m)
{
    if (m.setup->cpu == Cpu::I386 || m.now.size == 0 || m.now.bytes[0] != 0x9c)
        return;
    const uint64_t top = (uint64_t(reg16(m.uc, UC_X86_REG_SS)) << 4) + reg16(m.uc, UC_X86_REG_SP);
    uint16_t flags = 0;
    uc_mem_read(m.uc, top, &flags, 2);
    flags = m.setup->cpu == Cpu::I8086 ? flags | 0xf000 : flags & 0x0fff;
    uc_mem_write(m.uc, top, &flags, 2);
}

void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    ++m.run->steps;
    const unsigned sp = reg16(uc, UC_X86_REG_SP);
    if (sp < m.run->lowest_sp)
        m.run->lowest_sp = sp;
    // A repeated string instruction comes back here for each repetition.
    if (address == m.now.address && repeated_string(m.now))
        return;
    count_clocks(m, address);
    play_older_cpu(m);
    ++m.run->instructions;
    m.now = Running{};
    m.now.address = address;
    m.now.size = size < sizeof m.now.bytes ? size : sizeof m.now.bytes;
    uc_mem_read(uc, address, m.now.bytes, m.now.size);
    m.now.cl = reg16(uc, UC_X86_REG_CX) & 0xff;
    if (m.setup->only_8086) {
        unsigned at = 0;
        while (at < m.now.size && prefix_8086(m.now.bytes[at]))
            ++at;
        if (at == m.now.size || added_after_8086(m.now.bytes[at]))
            m.fail("an instruction an 8086 lacks at " + hex(address) + ": opcode " +
                   hex(at < m.now.size ? m.now.bytes[at] : 0));
    }
}

void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    const uint64_t end = address + uint64_t(size);
    ++m.now.accesses;
    if (size >= 2)
        m.now.words += unsigned(size / 2);
    if (address >= m.program_base && end <= m.program_top)
        return;
    const bool write = type == UC_MEM_WRITE;
    if (!write && address >= m.environment && end <= m.environment + m.environment_size) {
        (m.wrote ? m.run->reads_after_write : m.run->reads_before_write) += size_t(size);
        return;
    }
    m.fail(std::string(write ? "a write to " : "a read of ") + hex(address) + " (" +
           std::to_string(size) + " bytes), outside the program's memory" +
           (write ? "" : " and its environment"));
}

bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    m.fail(std::string(type == UC_MEM_FETCH_UNMAPPED ? "running at " : "an access to ") +
           hex(address) + " (" + std::to_string(size) + " bytes), where nothing is mapped");
    return false;
}

// DOS's write, function 40h: BX the handle, CX the count, DS:DX the bytes.
void write(Machine& m)
{
    uc_engine* uc = m.uc;
    const unsigned handle = reg16(uc, UC_X86_REG_BX);
    const unsigned count = reg16(uc, UC_X86_REG_CX);
    const uint64_t from = (uint64_t(reg16(uc, UC_X86_REG_DS)) << 4) + reg16(uc, UC_X86_REG_DX);
    m.wrote = true;
    if (count == 0) {
        m.fail("a write of no bytes, which would cut a file short");
        return;
    }
    std::string bytes(count, '\0');
    if (from < m.program_base || from + count > m.program_top) {
        if (from < m.environment || from + count > m.environment + m.environment_size) {
            m.fail("a write from " + hex(from) + ", outside the program and its environment");
            return;
        }
    }
    uc_mem_read(uc, from, bytes.data(), count);
    size_t written = count;
    if (handle == 2) {
        m.run->err += bytes;
    } else if (handle != 1 || m.setup->out == Stdout::Closed) {
        set_reg16(uc, UC_X86_REG_AX, 6);   // invalid handle
        set_carry(uc, true);
        return;
    } else {
        if (m.setup->out == Stdout::File && written > m.disk_room)
            written = m.setup->whole_writes_only ? 0 : m.disk_room;
        if (m.setup->out == Stdout::CookedConsole)
            written = std::min(written, bytes.find('\x1a'));
        m.run->out += bytes.substr(0, written);
        if (m.setup->out == Stdout::File)
            m.disk_room -= written;
        if (m.setup->write_answers_more)
            ++written;
    }
    set_reg16(uc, UC_X86_REG_AX, unsigned(written));
    set_carry(uc, false);
}

// Function 09h: the text at DS:DX up to a '$', to the screen.
void print_line(Machine& m)
{
    uint64_t at = (uint64_t(reg16(m.uc, UC_X86_REG_DS)) << 4) + reg16(m.uc, UC_X86_REG_DX);
    for (;; ++at) {
        char c = 0;
        if (at >= m.program_top || uc_mem_read(m.uc, at, &c, 1) != UC_ERR_OK) {
            m.fail("function 09h ran past the program's memory");
            return;
        }
        if (c == '$')
            return;
        m.run->out += c;
    }
}

void end(Machine& m, int status)
{
    m.run->status = status;
    m.ended = true;
    uc_emu_stop(m.uc);
}

void on_interrupt(uc_engine* uc, uint32_t number, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    if (number == 0x20) {
        end(m, -1);
        return;
    }
    // The INT instruction's address: the CPU is past its two bytes.
    const uint64_t at = (uint64_t(reg16(uc, UC_X86_REG_CS)) << 4) + reg16(uc, UC_X86_REG_IP) - 2;
    if (number != 0x21) {
        m.fail("INT " + hex(number) + " at " + hex(at));
        return;
    }
    const unsigned ax = reg16(uc, UC_X86_REG_AX);
    const unsigned function = ax >> 8;
    m.run->calls += char(function);
    // DOS 1 answers every function above 2Eh with AL = 0, or leaves AL
    // alone, and does nothing.
    if (m.setup->dos_major < 2 && function > 0x2e) {
        if (!m.setup->dos1_keeps_al)
            set_reg16(uc, UC_X86_REG_AX, ax & 0xff00);
        return;
    }
    switch (function) {
    case 0x09:
        print_line(m);
        return;
    case 0x30:
        set_reg16(uc, UC_X86_REG_AX, m.setup->dos_minor << 8 | (m.setup->dos_major < 2 ? 0 : m.setup->dos_major));
        set_reg16(uc, UC_X86_REG_BX, 0);
        set_reg16(uc, UC_X86_REG_CX, 0);
        return;
    case 0x40:
        write(m);
        return;
    case 0x44:
        if ((ax & 0xff) == 0) {
            const unsigned handle = reg16(uc, UC_X86_REG_BX);
            unsigned info = 0;
            if (handle == 2 || (handle == 1 && m.setup->out == Stdout::CookedConsole))
                info = 0x80d3;
            else if (handle == 1 && m.setup->out == Stdout::RawConsole)
                info = 0x80f3;
            else if (handle == 1 && m.setup->out == Stdout::File)
                info = 0x0042;   // a file on drive C:
            if (info == 0) {
                set_reg16(uc, UC_X86_REG_AX, 6);
                set_carry(uc, true);
            } else {
                set_reg16(uc, UC_X86_REG_DX, info);
                set_reg16(uc, UC_X86_REG_AX, info);
                set_carry(uc, false);
            }
            return;
        }
        break;
    case 0x4c:
        end(m, int(ax & 0xff));
        return;
    }
    m.fail("INT 21h function " + hex(ax) + " at " + hex(at));
}


// --- The fast mode's hooks ---

// The index of the block at address in m.blocks, learnt the first time it
// runs: its instructions, and whether one of them is an 8086's fault.
size_t block_index(Machine& m, uc_engine* uc, uint64_t address, uint32_t size)
{
    const uint64_t key = address << 16 | size;
    // Most blocks run again and again: the last few are remembered first.
    Machine::Recent& recent = m.recent[(address ^ address >> 7) % Machine::recent_blocks];
    if (recent.key == key)
        return recent.index;
    auto found = m.block_index.find(key);
    if (found == m.block_index.end()) {
        Block b;
        b.offset = unsigned((address - m.program_base) & 0xffff);
        b.size = size;
        std::vector<uint8_t> bytes(size);
        uc_mem_read(uc, address, bytes.data(), size);
        for (size_t at = 0; at < size && b.fault.empty();) {
            const unsigned length = instruction_length(bytes.data() + at, size - at);
            if (length == 0) {
                b.fault = "an instruction the fast mode cannot measure at " + hex(address + at);
                break;
            }
            unsigned op = 0;
            while (op < length && prefix_8086(bytes[at + op]))
                ++op;
            if (m.setup->only_8086 && (op == length || added_after_8086(bytes[at + op])))
                b.fault = "an instruction an 8086 lacks at " + hex(address + at) + ": opcode " +
                          hex(op < length ? bytes[at + op] : 0);
            ++b.instructions;
            at += length;
        }
        found = m.block_index.emplace(key, m.blocks.size()).first;
        m.blocks.push_back(b);
    }
    recent.key = key;
    recent.index = found->second;
    return found->second;
}

// A block about to run: its instructions counted, as learnt the first time.
void on_block(uc_engine* uc, uint64_t address, uint32_t size, void* data)
{
    Machine& m = *static_cast<Machine*>(data);
    const size_t index = block_index(m, uc, address, size);
    Block& b = m.blocks[index];
    if (!b.fault.empty()) {
        m.fail(b.fault);
        return;
    }
    if (b.runs++ == 0)
        m.ran.push_back(index);
    m.run->steps += b.instructions;
    if (m.run->steps > m.setup->step_limit)
        m.fail(ran_past(m.setup->step_limit));
}

// The program's segment as DOS hands it over: the PSP (INT 20h at 0, the
// end of the program's memory at 2, the environment's segment at 2Ch, the
// command tail at 80h), the program at 100h, and a 0 word at SP, so that a
// near RET reaches INT 20h.
void segment_at_start(std::vector<uint8_t>& image, const std::string& program,
                      const DosSetup& setup, unsigned program_segment, uint64_t environment)
{
    image.assign(0x10000, 0);
    image[0] = 0xcd;
    image[1] = 0x20;
    const unsigned top_segment = program_segment + unsigned((setup.sp + 2) >> 4);
    image[2] = uint8_t(top_segment);
    image[3] = uint8_t(top_segment >> 8);
    const unsigned environment_segment = setup.no_environment ? 0 : unsigned(environment >> 4);
    image[0x2c] = uint8_t(environment_segment);
    image[0x2d] = uint8_t(environment_segment >> 8);
    image[0x80] = uint8_t(setup.tail.size());
    for (size_t i = 0; i < setup.tail.size(); ++i)
        image[0x81 + i] = uint8_t(setup.tail[i]);
    image[0x81 + setup.tail.size()] = 0x0d;
    std::copy(program.begin(), program.end(), image.begin() + 0x100);
}

void start_registers(uc_engine* uc, const DosSetup& setup, unsigned program_segment)
{
    for (int segment : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS})
        set_reg16(uc, segment, program_segment);
    set_reg16(uc, UC_X86_REG_SP, setup.sp);
    set_reg16(uc, UC_X86_REG_AX, setup.entry_al & 0xff);
}

std::string set_up_fault(const std::string& program, const DosSetup& setup)
{
    if (setup.environment.size() > largest_environment || setup.sp % 2 != 0 || setup.sp < 0x100 ||
        0x100 + program.size() > setup.sp || setup.tail.size() > 126)
        return "a machine DOS could not set up";
    if (setup.fast && (setup.cpu != Cpu::I386 || setup.profile))
        return "the fast mode runs a 386 alone and counts no clocks";
    return "";
}

void end_run(Machine& m, uc_err error, uint64_t where)
{
    DosRun& run = *m.run;
    if (error != UC_ERR_OK && run.fault.empty())
        run.fault = std::string("the CPU stopped: ") + uc_strerror(error) + " at " + hex(where);
    if (!m.ended && run.fault.empty())
        run.fault = ran_past(m.setup->step_limit);
}

DosRun run_exactly(const std::string& program, const DosSetup& setup)
{
    DosRun run;
    Machine m;
    m.setup = &setup;
    m.run = &run;
    m.disk_room = setup.disk_room;
    m.program_segment = program_segment_for(program);
    m.program_base = uint64_t(m.program_segment) << 4;
    m.program_top = m.program_base + setup.sp + 2;
    m.environment_size = setup.environment.size();
    m.environment = environment_end - ((m.environment_size + 15) & ~size_t(15));
    run.lowest_sp = setup.sp;
    if (setup.profile)
        run.clocks_at.assign(0x10000, 0);

    if (uc_open(UC_ARCH_X86, UC_MODE_16, &m.uc) != UC_ERR_OK) {
        run.fault = "Unicorn cannot start";
        return run;
    }
    uc_engine* uc = m.uc;
    const uint64_t first_page = m.program_base & ~uint64_t(0xfff);
    const uint64_t last_page = (m.program_top + 0xfff) & ~uint64_t(0xfff);
    uc_mem_map(uc, first_page, last_page - first_page, UC_PROT_ALL);
    uc_mem_map(uc, environment_area, environment_end - environment_area, UC_PROT_ALL);
    std::vector<uint8_t> image;
    segment_at_start(image, program, setup, m.program_segment, m.environment);
    uc_mem_write(uc, m.program_base, image.data(), setup.sp + 2);
    uc_mem_write(uc, m.environment, setup.environment.data(), setup.environment.size());
    start_registers(uc, setup, m.program_segment);

    uc_hook code, memory, unmapped, interrupt;
    uc_hook_add(uc, &code, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &m, 1, 0);
    uc_hook_add(uc, &memory, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(on_memory), &m, 1, 0);
    uc_hook_add(uc, &unmapped, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &m, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &m, 1, 0);

    const uc_err error = uc_emu_start(uc, m.program_base + 0x100, 0, 0, setup.step_limit);
    end_run(m, error, m.now.address);
    if (m.ended)
        count_clocks(m, ~uint64_t(0));
    uc_close(uc);
    return run;
}

// One engine for each program and CPU rule, kept for the process's life.
struct FastEngine {
    std::string program;
    bool only_8086 = false;
    Machine m;
    uc_context* start = nullptr;
    std::vector<uint8_t> segment;   // what the program's segment holds now
    uint64_t environment = environment_area;   // where the last run's block began
    std::vector<uint8_t> image, area;           // kept from run to run

    FastEngine() = default;
    FastEngine(const FastEngine&) = delete;
    FastEngine& operator=(const FastEngine&) = delete;
    ~FastEngine()
    {
        if (start)
            uc_context_free(start);
        if (m.uc)
            uc_close(m.uc);
    }
};

FastEngine& fast_engine(const std::string& program, bool only_8086)
{
    static std::vector<std::unique_ptr<FastEngine>> engines;
    for (auto& e : engines)
        if (e->only_8086 == only_8086 && e->program == program)
            return *e;
    auto e = std::make_unique<FastEngine>();
    e->program = program;
    e->only_8086 = only_8086;
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &e->m.uc) != UC_ERR_OK)
        std::abort();
    uc_engine* uc = e->m.uc;
    e->m.program_segment = program_segment_for(program);
    e->m.program_base = uint64_t(e->m.program_segment) << 4;
    const uint64_t first_page = e->m.program_base & ~uint64_t(0xfff);
    uc_mem_map(uc, first_page, environment_area - first_page, UC_PROT_ALL);
    uc_mem_map(uc, environment_area, environment_end - environment_area, UC_PROT_ALL);
    e->segment.assign(0x10000, 0);
    uc_context_alloc(uc, &e->start);
    uc_context_save(uc, e->start);
    uc_hook block, below, area, unmapped, interrupt;
    uc_hook_add(uc, &block, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), &e->m, 1, 0);
    // on_memory on what is mapped but is not the program's: below its
    // segment in the same page, and (for each run) above what DOS gave
    // it; and on the environment's area, where it counts the block's reads.
    if (first_page < e->m.program_base)
        uc_hook_add(uc, &below, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(on_memory), &e->m, first_page, e->m.program_base - 1);
    uc_hook_add(uc, &area, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                reinterpret_cast<void*>(on_memory), &e->m, environment_area,
                environment_end - 1);
    uc_hook_add(uc, &unmapped, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), &e->m, 1, 0);
    uc_hook_add(uc, &interrupt, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e->m, 1, 0);
    engines.push_back(std::move(e));
    return *engines.back();
}

DosRun run_fast(const std::string& program, const DosSetup& setup)
{
    DosRun run;
    FastEngine& e = fast_engine(program, setup.only_8086);
    Machine& m = e.m;
    uc_engine* uc = m.uc;
    m.setup = &setup;
    m.run = &run;
    m.disk_room = setup.disk_room;
    m.program_top = m.program_base + setup.sp + 2;
    m.environment_size = setup.environment.size();
    m.environment = environment_end - ((m.environment_size + 15) & ~size_t(15));
    m.wrote = false;
    m.ended = false;
    m.ran.clear();

    // Back to the starting state: the registers as a new engine has them,
    // and memory rewritten only where it differs, so that the blocks
    // translated from the program's code stay valid from run to run.
    uc_context_restore(uc, e.start);
    std::vector<uint8_t>& image = e.image;
    segment_at_start(image, program, setup, m.program_segment, m.environment);
    uc_mem_read(uc, m.program_base, e.segment.data(), e.segment.size());
    for (size_t at = 0; at < image.size();) {
        if (image[at] == e.segment[at]) {
            const size_t line = 64;   // equal lines passed over whole
            if (at % line == 0 && at + line <= image.size() &&
                std::memcmp(&image[at], &e.segment[at], line) == 0)
                at += line;
            else
                ++at;
            continue;
        }
        size_t end = at;
        while (end < image.size() && image[end] != e.segment[end])
            ++end;
        uc_mem_write(uc, m.program_base + at, image.data() + at, end - at);
        at = end;
    }
    // The environment's area: zeros up to the block, from where the last
    // run's block began.
    const uint64_t from = std::min(e.environment, m.environment);
    std::vector<uint8_t>& area = e.area;
    area.assign(environment_end - from, 0);
    std::copy(setup.environment.begin(), setup.environment.end(),
              area.begin() + long(m.environment - from));
    uc_mem_write(uc, from, area.data(), area.size());
    e.environment = m.environment;
    start_registers(uc, setup, m.program_segment);

    uc_hook above = 0;
    if (m.program_top < environment_area)
        uc_hook_add(uc, &above, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(on_memory), &m, m.program_top,
                    environment_area - 1);
    const uc_err error = uc_emu_start(uc, m.program_base + 0x100, 0, 0, 0);
    if (above != 0)
        uc_hook_del(uc, above);
    end_run(m, error, (uint64_t(reg16(uc, UC_X86_REG_CS)) << 4) + reg16(uc, UC_X86_REG_IP));
    for (size_t index : m.ran) {
        Block& b = m.blocks[index];
        run.blocks.push_back({b.offset, b.size, b.runs});
        b.runs = 0;
    }
    m.setup = nullptr;
    m.run = nullptr;
    return run;
}

}  // namespace

DosRun run_com(const std::string& program, const DosSetup& setup)
{
    const std::string fault = set_up_fault(program, setup);
    if (!fault.empty()) {
        DosRun run;
        run.fault = fault;
        return run;
    }
    return setup.fast ? run_fast(program, setup) : run_exactly(program, setup);
}
