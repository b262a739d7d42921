// The in-process DOS machine itself (emulated_dos.h), on code assembled by
// hand: the fast mode finds the faults the exact mode finds, at the same
// instruction; both count each repetition of a string instruction as
// worked out by hand; and the estimate of an 8088's clocks gives the sums
// of Intel's timing table. No ORVIK.COM is needed: the tests of the built
// program (in_process_test) rest on these.
#include "emulated_dos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The fast mode finds what the exact mode finds, on code assembled by hand, each
// run at SP = 8000h: a stray write, an instruction an 8086 lacks, and what
// the guards stop: a write into the code (which both modes would go on
// running from what they learnt of it before), running outside the code,
// and a write into the guard past the output buffer.
TEST(FastMode, FaultsWhereTheExactModeDoes)
{
    struct Fault {
        const char* name;
        std::string code;
        bool only_8086;
        const char* fault;   // what the message holds
    };
    const Fault faults[] = {
        // MOV [SI+4], AL with SI = 9000h: past the program's memory, in its
        // segment.
        {"StrayWrite", std::string("\xbe\x00\x90\x88\x44\x04\xcd\x20", 8), false,
         "outside the program's memory"},
        // PUSH 1 (6Ah), a 186 instruction.
        {"Not8086", std::string("\x6a\x01\x58\xcd\x20", 5), true, "an instruction an 8086 lacks"},
        // MOV BYTE [100h], 90h: the code's first byte.
        {"WriteIntoCode", std::string("\xc6\x06\x00\x01\x90\xcd\x20", 7), false,
         "(1 bytes), into the program's code"},
        // JMP 200h, past the program's file, where its zeros would run.
        {"RunOutsideCode", std::string("\xe9\xfd\x00", 3), false, "outside the program's code"},
        // MOV BYTE [300h], 1, with the guard from 300h to 400h.
        {"WriteIntoGuard", std::string("\xc6\x06\x00\x03\x01\xcd\x20", 7), false,
         "(1 bytes), between the output buffer and the stack"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        DosSetup setup;
        setup.environment = std::string(2, '\0');
        setup.sp = 0x8000;   // and the block DOS's way, ending just above
        setup.block_paragraphs = 0;
        setup.only_8086 = f.only_8086;
        setup.guard_from = 0x300;
        setup.guard_to = 0x400;
        const DosRun exact = run_com(f.code, setup);
        setup.fast = true;
        const DosRun fast = run_com(f.code, setup);
        EXPECT_NE(exact.fault.find(f.fault), std::string::npos) << exact.fault;
        EXPECT_EQ(fast.fault, exact.fault);
    }
}

// A fault's address is the instruction's that raised it, in both modes:
// the same place in three programs of the same size (so in the same
// segment), where an INT 21h of a function DOS lacks, a DIV by 0 and an
// INT 3 stand.
TEST(FastMode, FaultsAtTheInstructionThatRaisedThem)
{
    const std::string at_105h[] = {
        std::string("\xb8\x00\xff\x90\x90\xcd\x21\xcd\x20", 9),   // MOV AX,FF00h; INT 21h
        std::string("\xb8\x01\x00\xb3\x00\xf6\xf3\xcd\x20", 9),   // MOV BL,0; DIV BL
        std::string("\xb8\x00\x00\x90\x90\xcc\x90\xcd\x20", 9),   // INT 3
    };
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "exact");
        DosSetup setup;
        setup.environment = std::string(2, '\0');
        setup.fast = fast;
        std::vector<std::string> where;
        for (const std::string& code : at_105h) {
            const std::string fault = run_com(code, setup).fault;
            where.push_back(fault.substr(fault.rfind(" at ") + 1));
        }
        EXPECT_EQ(where[1], where[0]);
        EXPECT_EQ(where[2], where[0]);
    }
}

// Steps count each repetition of a string instruction, in both modes, as
// worked out by hand. A repeated instruction is a step each time it is
// entered: once for each repetition, and once more when it finds CX at 0.
TEST(Steps, CountEachRepetition)
{
    struct Count {
        std::string code;
        uint64_t steps;
    };
    const Count counts[] = {
        // MOV CX,5; MOV DI,300h; REP STOSB: 5 and the one that finds CX at
        // 0; INT 20h.
        {std::string("\xb9\x05\x00\xbf\x00\x03\xf3\xaa\xcd\x20", 10), 2 + 6 + 1},
        // The same with CX = 0: REP STOSB once.
        {std::string("\xb9\x00\x00\xbf\x00\x03\xf3\xaa\xcd\x20", 10), 2 + 1 + 1},
        // MOV CX,10; MOV DI,100h; MOV AL,B9h; REPNE SCASB finds the first
        // byte at once; INT 20h.
        {std::string("\xb9\x0a\x00\xbf\x00\x01\xb0\xb9\xf2\xae\xcd\x20", 12), 3 + 1 + 1},
    };
    for (const Count& c : counts)
        for (bool fast : {false, true}) {
            DosSetup setup;
            setup.environment = std::string(2, '\0');
            setup.fast = fast;
            const DosRun run = run_com(c.code, setup);
            EXPECT_EQ(run.fault, "");
            EXPECT_EQ(run.steps, c.steps) << (fast ? "fast" : "exact");
        }
}

// The clock estimate on loops assembled by hand, each ended by INT 20h (71
// clocks on an 8088), against the sums worked out from Intel's table.
struct Loop {
    const char* name;
    std::string code;
    uint64_t clocks;
};

void PrintTo(const Loop& c, std::ostream* os) { *os << c.name; }

const Loop loops[] = {
    // MOV CX,10 (4); DEC CX (2) ten times; JNZ taken (16) nine times, not once (4).
    {"CountDown", std::string("\xb9\x0a\x00\x49\x75\xfd\xcd\x20", 8), 4 + 10 * 2 + 9 * 16 + 4 + 71},
    // MOV CX,100; MOV SI,200h; MOV DI,300h (4 each); REP MOVSB: 9 + 17 a byte.
    {"RepMovsb", std::string("\xb9\x64\x00\xbe\x00\x02\xbf\x00\x03\xf3\xa4\xcd\x20", 13),
     3 * 4 + 9 + 17 * 100 + 71},
    // The same moving 50 words: 9 + 25 a word on the 8088's 8-bit bus.
    {"RepMovsw", std::string("\xb9\x32\x00\xbe\x00\x02\xbf\x00\x03\xf3\xa5\xcd\x20", 13),
     3 * 4 + 9 + 25 * 50 + 71},
    // PUSH AX (15 on an 8088), POP AX (12).
    {"PushPop", std::string("\x50\x58\xcd\x20", 4), 15 + 12 + 71},
    // MOV AX,[BX+SI+4]: 12 + 11 for the address (base, index and displacement);
    // ES: MOV AL,[DI] with an override: 2 + 8 + 5.
    {"MemoryOperands", std::string("\x8b\x40\x04\x26\x8a\x05\xcd\x20", 8), 12 + 11 + 2 + 8 + 5 + 71},
    // MOV CX,3; REPNE SCASB over "ab=": AL is 0, so all three: 9 + 15 each.
    {"RepneScasb", std::string("\xb9\x03\x00\xbf\x00\x01\xf2\xae\xcd\x20", 10), 4 + 4 + 9 + 15 * 3 + 71},
};

class Clocks : public testing::TestWithParam<Loop> {};

TEST_P(Clocks, AsIntelsTableGivesThem)
{
    DosSetup setup;
    setup.environment = std::string(2, '\0');
    setup.only_8086 = true;
    const DosRun run = run_com(GetParam().code, setup);
    EXPECT_EQ(run.fault, "");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.clocks_8088, GetParam().clocks);
}

INSTANTIATE_TEST_SUITE_P(Loops, Clocks, testing::ValuesIn(loops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
