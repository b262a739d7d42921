// Runs a built ORVIK.COM in this process, on an emulated CPU in the machine
// DOS hands a .COM (emulated_dos.h), and compares every byte it writes, its
// exit code and the DOS functions it calls with what is written here: the
// report cases, the write failures, DOS 1, the console and a short stack;
// and holds its cost to the bound and the output's cost model.
//
//   in_process_test NAME.COM 8086|386
//
// With 8086, every instruction that runs must be one an 8086 has. The
// emulator itself is held to hand-assembled code in emulator_test.
#include "bench_shapes.h"
#include "cases.h"
#include "com_memory.h"
#include "cost_bound.h"
#include "cost_model.h"
#include "dosbox.h"
#include "emulated_dos.h"
#include "first_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

namespace {

std::string program;
ComMap map;
bool only_8086 = false;

DosSetup setup_for(const std::vector<std::string>& env, const std::vector<std::string>& args = {})
{
    DosSetup setup;
    setup.environment = environment_block(env);
    for (const std::string& arg : args)
        setup.tail += " " + arg;
    setup.only_8086 = only_8086;
    return setup;
}

// ORVIK.COM run with the guards on its code and past its output buffer.
DosRun run_guarded(const DosSetup& setup)
{
    return run_com(program, guarded(setup, map));
}

void expect_run(const DosRun& run, const std::string& out, const std::string& err, int status)
{
    EXPECT_EQ(run.fault, "");
    EXPECT_EQ(first_difference(run.out, out), "") << "standard output";
    EXPECT_EQ(first_difference(run.err, err), "") << "standard error";
    EXPECT_EQ(run.status, status);
}

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, WritesExactlyTheExpectedBytes)
{
    const ReportCase& c = GetParam();
    expect_run(run_guarded(setup_for(c.env, c.args)), crlf(c.out), crlf(c.err), c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the output goes, and what DOS does with it.
struct OutputCase {
    const char* name;
    Stdout to;
    size_t disk_room;
    std::vector<std::string> env;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const std::string report_of_1000 =
    BANNER_CRLF "No user number mapping defined.\r\n\r\nSearch path is " + std::string(1000, 'x') +
    "\r\n";

// A PATH of 28,000 LFs: a report of 56,000 bytes and more, whose writes
// must each stay below 8000h bytes, a count DOS's answer could not tell
// from an error.
const std::string lf_path = "PATH=" + std::string(28000, '\n');
const std::string report_of_lfs = BANNER_CRLF "No user number mapping defined.\r\n\r\nSearch path is " +
                                  repeat("\r\n", 28001);

const OutputCase output_cases[] = {
    {"StandardOutputClosed", Stdout::Closed, 0, {"USER1=A:", "PATH=C:\\"}, "",
     "ORVIK: write error\r\n", 1},
    // A disk that fills up keeps every byte of the report that fits, its
    // first 1,024; and one with room for all of it to the byte.
    {"DiskFillsUp", Stdout::File, 1024, {"PATH=" + std::string(1000, 'x')},
     report_of_1000.substr(0, 1024), "ORVIK: write error\r\n", 1},
    {"DiskFullToTheByte", Stdout::File, report_of_1000.size(), {"PATH=" + std::string(1000, 'x')},
     report_of_1000, "", 0},
    {"DiskAlreadyFull", Stdout::File, 0, {}, "", "ORVIK: write error\r\n", 1},
    // A console in cooked mode would stop at a Ctrl-Z: it is left out, and
    // the rest of the report still shows. An LF is a line end, a CR goes out
    // as it is.
    {"CookedConsoleLeavesCtrlZOut", Stdout::CookedConsole, 0,
     {"USER1=a\nb", "USER2=c\rd\x1a" "e%s", "PATH=\n"},
     BANNER_CRLF "\tUser  1 = a\r\nb                 \tUser  2 = c\rde%s             \r\n"
     "\r\nSearch path is \r\n\r\n",
     "", 0},
    {"LongReportToAFile", Stdout::File, SIZE_MAX, {lf_path}, report_of_lfs, "", 0},
    {"LongReportToTheConsole", Stdout::CookedConsole, 0, {lf_path}, report_of_lfs, "", 0},
    {"RawConsoleKeepsCtrlZ", Stdout::RawConsole, 0, {"USER1=A\x1a" "B", "PATH=C:\\"},
     BANNER_CRLF "\tUser  1 = A\x1a" "B                 \r\nSearch path is C:\\\r\n", "", 0},
};

class Output : public testing::TestWithParam<OutputCase> {};

// A file's rows hold on both kinds of disk: one that takes what fits of a
// write too large for it, and one that takes nothing of it.
TEST_P(Output, GoesWhereDosTakesIt)
{
    const OutputCase& c = GetParam();
    DosSetup setup = setup_for(c.env);
    setup.out = c.to;
    setup.disk_room = c.disk_room;
    for (bool whole_writes_only : {false, true}) {
        SCOPED_TRACE(whole_writes_only ? "whole writes only" : "what fits");
        setup.whole_writes_only = whole_writes_only;
        expect_run(run_guarded(setup), c.out, c.err, c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Output, testing::ValuesIn(output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// DOS 1 answers function 30h with 0 and refuses everything above 2Eh: one
// line through function 09h, then INT 20h, and nothing else asked of it.
TEST(Dos1, SaysWhatItNeedsAndEnds)
{
    DosSetup setup = setup_for({"USER1=A:", "PATH=C:\\"});
    setup.dos_major = 1;
    setup.dos_minor = 25;
    const DosRun run = run_guarded(setup);
    expect_run(run, "ORVIK needs DOS 2.0 or later.\r\n", "", -1);
    EXPECT_EQ(run.calls, "\x30\x09");
}

// The start-up's edges. A short report to check them by:
const std::vector<std::string> two_entries = {"USER1=A:", "PATH=C:\\"};
const std::string two_entries_report =
    BANNER_CRLF "\tUser  1 = A:                  \r\nSearch path is C:\\\r\n";
const std::string empty_report =
    BANNER_CRLF "No user number mapping defined.\r\n\r\nNo file search path.\r\n";

// An 8086 or 186, and a 286 in real mode, fail the g++ build's CPU check:
// it says so and ends with 1. The 8086 build runs on both. Neither may run
// an instruction the CPU lacks on the way.
TEST(OlderCpu, GetsTheReportOrTheMessage)
{
    for (Cpu cpu : {Cpu::I8086, Cpu::I286}) {
        SCOPED_TRACE(cpu == Cpu::I8086 ? "8086" : "286");
        DosSetup setup = setup_for(two_entries);
        setup.cpu = cpu;
        setup.only_8086 = true;
        if (only_8086)
            expect_run(run_guarded(setup), two_entries_report, "", 0);
        else
            expect_run(run_guarded(setup), "", "ORVIK needs a 386 or later.\r\n", 1);
    }
}

// DOS gives a program started without an environment a PSP whose
// environment segment is 0.
TEST(NoEnvironment, GivesTheEmptyReport)
{
    DosSetup setup = setup_for(two_entries);
    setup.no_environment = true;
    expect_run(run_guarded(setup), empty_report, "", 0);
}

// DOS enters with AL = FFh when the first argument names a drive that does
// not exist (ORVIK Q:). A DOS 1 that leaves AL alone for the version call
// must still be told from a later one, whatever the start-up's work on the
// block left in AL: 6Dh in the block DOS gives at its prompt, F0h in one of
// FFFh paragraphs DOSBox's way, 0 in one of 64 KiB.
TEST(Dos1, LeavingALAsItWasStillSaysWhatItNeeds)
{
    struct Block {
        unsigned paragraphs;
        bool dosbox;
    };
    for (const Block& block : {Block{prompt_block_paragraphs, true}, Block{0xfff, true}, Block{0x1000, false}}) {
        SCOPED_TRACE("a block of " + std::to_string(block.paragraphs) + " paragraphs");
        DosSetup setup = with_block(setup_for(two_entries, {"Q:"}), block.paragraphs, block.dosbox);
        setup.entry_al = 0xff;
        expect_run(run_guarded(setup), two_entries_report, "", 0);
        setup.dos_major = 1;
        setup.dos_minor = 0;
        setup.dos1_keeps_al = true;
        const DosRun run = run_guarded(setup);
        expect_run(run, "ORVIK needs DOS 2.0 or later.\r\n", "", -1);
        EXPECT_EQ(run.calls, "\x30\x09");
    }
}

// A redirector or resident program that answers a write with more bytes
// than were asked is taken as a failed write, not trusted past the buffer.
TEST(Write, AnsweredWithMoreThanAskedIsAWriteError)
{
    DosSetup setup = setup_for(two_entries);
    setup.write_answers_more = true;
    expect_run(run_guarded(setup), two_entries_report, "ORVIK: write error\r\n", 1);
}

// DOS is asked once what handle 1 is, when a Ctrl-Z comes; the report goes
// out in one write.
TEST(Console, AsksAboutHandle1OnlyForACtrlZ)
{
    DosSetup setup = setup_for({"USER1=A\x1a" "B", "USER2=C:", "PATH=C:\\"});
    setup.out = Stdout::CookedConsole;
    const DosRun run = run_guarded(setup);
    expect_run(run,
               BANNER_CRLF "\tUser  1 = AB                 \tUser  2 = C:                  \r\n"
                           "\r\nSearch path is C:\\\r\n",
               "", 0);
    EXPECT_EQ(run.calls, "\x30\x44\x40\x4c");
}

// With less than 64 KiB, DOS starts a .COM with SP at the top of what it
// got, and the program must touch nothing above. ORVIK needs its code and
// data, its copy of the environment, the least output buffer and the
// stack's reserve; without them, it says so and writes nothing else. Each
// row's SP stands where the map and com_sizes.h put the lowest SP for its
// block, moved by `beyond` bytes: the least, two bytes less, and the least
// with the buffer at its largest.
struct MemoryCase {
    const char* name;
    int beyond;
    std::vector<std::string> env;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

const std::string long_path = "PATH=" + std::string(8000, 'p');
const std::string long_path_report =
    BANNER_CRLF "No user number mapping defined.\r\n\r\nSearch path is " + long_path.substr(5) + "\r\n";

const MemoryCase memory_cases[] = {
    {"EmptyEnvironmentInTheLeastMemory", 0, {}, BANNER_CRLF "No user number mapping defined."
     "\r\n\r\nNo file search path.\r\n", "", 0},
    {"LongPathTwoBytesShort", -2, {long_path}, "", "ORVIK: not enough memory\r\n", 1},
    {"LongPathInTheLeastMemory", 0, {long_path}, long_path_report, "", 0},
    {"LongPathWithTheLargestBuffer", int(most_buffered - least_buffered), {long_path}, long_path_report, "", 0},
};

class ShortMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(ShortMemory, RunsOrSaysSo)
{
    const MemoryCase& c = GetParam();
    const DosSetup setup = setup_for(c.env);
    const DosRun run = run_guarded(with_sp(setup, unsigned(int(lowest_sp(map, setup.environment.size())) + c.beyond)));
    expect_run(run, c.out, c.err, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortMemory, testing::ValuesIn(memory_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// At the edge: below SP must fit the data, the copy of the block with a NUL
// of its own, the least output buffer and the stack's reserve. The lowest
// SP that does gives the report, with the stack kept to deepest_stack
// bytes of its reserve; two bytes less gives the message and nothing else.
// The block's size is chosen so that the copy's NUL moves that SP.
TEST(ShortMemory, AtTheLowestStack)
{
    std::vector<std::string> env = {"USER1=A:", "PATH=" + std::string(3000, 'p')};
    if ((map.data_end + environment_block(env).size()) % 2 != 0)
        env[1] += 'p';
    const unsigned lowest = lowest_sp(map, environment_block(env).size());
    std::printf("lowest SP for a %zu-byte block: %04Xh\n", environment_block(env).size(), lowest);

    const DosRun run = run_guarded(with_sp(setup_for(env), lowest));
    expect_run(run,
               BANNER_CRLF "\tUser  1 = A:                  \r\nSearch path is " + env[1].substr(5) + "\r\n",
               "", 0);
    EXPECT_GE(run.lowest_sp, lowest - deepest_stack);
    expect_run(run_guarded(with_sp(setup_for(env), lowest - 2)), "", "ORVIK: not enough memory\r\n", 1);
}

// The smallest block that gives the report, and one paragraph less, which
// gives the message and nothing else: handed over DOS's way (SP in the
// block's last word) and DOSBox's (SP at FFFEh, the block's end below it),
// and the smallest block that holds the program and its data, DOSBox's
// way. The emulator faults any access past the block, an interrupt's frame
// included, so a start-up that took SP alone for the top of its memory
// fails here.
TEST(ShortMemory, KeepsToTheBlockDosGave)
{
    const std::vector<std::string> env = {"USER1=A:", "PATH=" + std::string(3000, 'p')};
    const std::string report =
        BANNER_CRLF "\tUser  1 = A:                  \r\nSearch path is " + env[1].substr(5) + "\r\n";
    const std::string no_memory = "ORVIK: not enough memory\r\n";
    const size_t block = environment_block(env).size();
    for (bool dosbox : {false, true}) {
        SCOPED_TRACE(dosbox ? "DOSBox's way" : "DOS's way");
        const unsigned least = lowest_paragraphs(map, block, dosbox);
        std::printf("the smallest block for a %zu-byte environment, %s: %Xh paragraphs\n", block,
                    dosbox ? "DOSBox's way" : "DOS's way", least);
        const DosSetup setup = with_block(setup_for(env), least, dosbox);
        const DosRun run = run_guarded(setup);
        expect_run(run, report, "", 0);
        EXPECT_GE(run.lowest_sp, memory_top(setup) - deepest_stack);
        expect_run(run_guarded(with_block(setup, least - 1, dosbox)), "", no_memory, 1);
    }
    expect_run(run_guarded(with_block(setup_for(env), smallest_paragraphs(map), true)), "", no_memory, 1);
}

// Blocks about the start-up's edge at 64 KiB, and the larger ones DOS gives
// at its prompt, each handed over DOS's way and DOSBox's: the same report,
// and nothing touched past the block (the emulator faults any access
// there). Where the block is 64 KiB or more SP stays at FFFEh; below, the
// top of memory is the block's end.
TEST(ShortMemory, EveryBlockAboutTheEdgeAndAboveGivesTheSameReport)
{
    const Shape typical = bench_shapes()[1];
    for (unsigned paragraphs : {0xfffu, 0x1000u, 0x1001u, 0x2000u, 0x9000u, prompt_block_paragraphs})
        for (bool dosbox : {false, true}) {
            SCOPED_TRACE(std::to_string(paragraphs) + " paragraphs, " + (dosbox ? "DOSBox's way" : "DOS's way"));
            const DosSetup setup = with_block(setup_for(typical.env), paragraphs, dosbox);
            const DosRun run = run_guarded(setup);
            expect_run(run, crlf(typical.out), "", 0);
            EXPECT_GE(run.lowest_sp, memory_top(setup) - deepest_stack);
        }
}

// Wherever a value's letters end against the output buffer's edge, the
// bytes after them cost what they cost anywhere: a Ctrl-Z a cooked console
// is not sent, or an LF that becomes CR LF, to the end of the value. The
// letters' end is swept across every offset about the buffer's first
// write, which comes once half the buffer is full: at the lowest SP for
// the block, where the buffer is the least, and at FFFEh, where it is the
// largest. Each run's report is exact, its cost within the bound, and its
// trace within the output's cost model.
// A letter and a tail byte differ in cost, so a run's steps move by that
// much a letter: what is left once that line (fitted over the sweep) is
// taken off is what the edge's place costs, and it may spread by
// most_edge_spread steps at most. That is about a write and a call of
// copy_text more or less; a copy that paid for each tail byte again at
// some offsets would spread by hundreds of steps.
constexpr double most_edge_spread = 100;

double spread_about_a_line(const std::vector<double>& steps)
{
    const double n = double(steps.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        sx += double(i);
        sy += steps[i];
        sxx += double(i) * double(i);
        sxy += double(i) * steps[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double base = (sy - slope * sx) / n;
    double low = 0, high = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const double off = steps[i] - (base + slope * double(i));
        low = std::min(low, off);
        high = std::max(high, off);
    }
    return high - low;
}

TEST(OutputBuffer, CostsTheSameWhereverItsEdgeFalls)
{
    struct Sweep {
        const char* name;
        char tail;
        Stdout to;
        const char* shown;   // what reaches handle 1 of each tail byte
    };
    const Sweep sweeps[] = {
        {"CtrlZToACookedConsole", '\x1a', Stdout::CookedConsole, ""},
        {"LineFeedsToAFile", '\n', Stdout::File, "\r\n"},
    };
    // The report before the value, and the value: long enough for many
    // writes of the least buffer and a few of the largest.
    const std::string before = BANNER_CRLF "No user number mapping defined.\r\n\r\nSearch path is ";
    const size_t value = most_buffered + most_buffered / 16;
    for (const Sweep& sweep : sweeps)
        for (bool lowest : {true, false}) {
            SCOPED_TRACE(std::string(sweep.name) + (lowest ? " at the lowest SP" : " at FFFEh"));
            DosSetup setup = setup_for({"PATH=" + std::string(value, 'x')});
            setup.out = sweep.to;
            setup.fast = true;
            setup.probes = {map.copy_text_end};
            if (lowest)
                setup = with_sp(setup, lowest_sp(map, setup.environment.size()));
            const unsigned buffer = output_buffer_size(setup, map);
            const size_t first_write = buffer / 2 - before.size();
            std::vector<double> steps;
            for (size_t letters = first_write - 50; letters <= first_write + 150; ++letters) {
                const size_t tail = value - letters;
                setup.environment = environment_block({"PATH=" + std::string(letters, 'x') + std::string(tail, sweep.tail)});
                const DosRun run = run_guarded(setup);
                const std::string expected = before + std::string(letters, 'x') + repeat(sweep.shown, tail) + "\r\n";
                ASSERT_EQ(run.fault, "") << letters << " letters";
                ASSERT_EQ(first_difference(run.out, expected), "") << letters << " letters";
                ASSERT_LE(run_cost(run), step_bound(setup.environment.size(), buffer)) << letters << " letters";
                ASSERT_EQ(cost_model_fault(run, buffer), "") << letters << " letters, a buffer of " << buffer;
                steps.push_back(double(run.steps));
            }
            const double spread = spread_about_a_line(steps);
            std::printf("%s, %s (a buffer of %u): the edge's place spreads the steps by %.1f\n", sweep.name,
                        lowest ? "lowest SP" : "FFFEh", buffer, spread);
            EXPECT_LE(spread, most_edge_spread);
        }
}

// The terms of the cost bound that count the writes of a buffer smaller
// than the largest (cost_bound.h). What a write costs the program itself:
// each shape the benchmark runs in the least memory as well, there and
// with all memory, the same report in more writes; the steps it takes the
// more, a write, are at most write_program_steps.
TEST(CostBound, AWriteCostsTheProgramNoMoreThanItsTerm)
{
    for (const Shape& shape : bench_shapes()) {
        if (!shape.least_memory_too || shape.console)
            continue;
        SCOPED_TRACE(shape.name);
        const DosSetup setup = setup_for(shape.env);
        const DosRun all = run_guarded(setup);
        const DosRun least =
            run_guarded(with_block(setup, lowest_paragraphs(map, setup.environment.size(), true), true));
        ASSERT_EQ(first_difference(all.out, crlf(shape.out)), "");
        ASSERT_EQ(first_difference(least.out, all.out), "");
        ASSERT_GT(least.writes.size(), all.writes.size()) << "the least buffer made no more writes";
        const uint64_t more_writes = least.writes.size() - all.writes.size();
        EXPECT_LE(least.steps, all.steps + more_writes * write_program_steps)
            << "the least buffer's " << more_writes << " more writes took " << (least.steps - all.steps)
            << " steps more: more than write_program_steps (" << write_program_steps << ") a write";
    }
}

// And the most the report is longer than two bytes a byte of the block:
// the full table of empty values, each padded to 20 blanks, and both parts
// of the search path, also empty.
TEST(CostBound, TheReportIsAtMostTwoBytesAByteAndItsTerm)
{
    std::vector<std::string> env;
    for (int user = 1; user <= 32; ++user)
        env.push_back("USER" + std::to_string(user) + "=");
    env.push_back("CPMPATH=");
    env.push_back("PATH=");
    const DosSetup setup = setup_for(env);
    const DosRun run = run_guarded(setup);
    ASSERT_EQ(run.status, 0);
    EXPECT_LE(run.out.size(), 2 * setup.environment.size() + report_beyond_the_block)
        << "the report of " << setup.environment.size() << " bytes of empty values, against report_beyond_the_block";
}

// And what a disk that fills up adds, full_disk_steps(): the dearest
// shapes written to a disk with room for all but the last bytes of the
// report, or for less, on both kinds of kernel, where the write that did
// not fit is tried again in halves. Each keeps what fits of the report and
// stays within the bound with full_disk_steps(), and some run needs it: a
// bound that dropped it would fail them.
TEST(CostBound, AFullDiskCostsNoMoreThanItsTerm)
{
    int64_t most_beyond = 0;
    for (const Shape& shape : bench_shapes()) {
        if (!shape.least_memory_too || shape.console)
            continue;
        const std::string report = crlf(shape.out);
        for (size_t short_by : {size_t(1), size_t(2), size_t(1000), report.size() / 2})
            for (bool whole_writes_only : {false, true}) {
                SCOPED_TRACE(shape.name + ", " + std::to_string(short_by) + " bytes short" +
                             (whole_writes_only ? ", whole writes only" : ""));
                DosSetup setup = setup_for(shape.env);
                setup.fast = true;
                setup.disk_room = report.size() - short_by;
                setup.whole_writes_only = whole_writes_only;
                const DosRun run = run_guarded(setup);
                ASSERT_EQ(first_difference(run.out, report.substr(0, setup.disk_room)), "");
                ASSERT_EQ(run.status, 1);
                const uint64_t bound = step_bound(setup.environment.size(), output_buffer_size(setup, map));
                EXPECT_LE(run_cost(run), bound + full_disk_steps())
                    << "step_bound() + full_disk_steps() = " << bound << " + " << full_disk_steps();
                most_beyond = std::max(most_beyond, int64_t(run_cost(run)) - int64_t(bound));
            }
    }
    std::printf("the most a full disk's run took beyond step_bound(): %lld steps, of full_disk_steps() %llu\n",
                static_cast<long long>(most_beyond), static_cast<unsigned long long>(full_disk_steps()));
    EXPECT_GT(most_beyond, 0) << "no run needed full_disk_steps(): this row would not see it dropped";
}

// The emulator's fast mode, which the fuzzer runs, counts what the exact
// mode counts: the same steps, reads of the environment before and after
// the first write, writes, output and faults, on every shape the benchmark
// carries, with all memory and where the benchmark measures it with the
// least too, each run twice on the one engine the fast mode keeps.
TEST(FastMode, CountsWhatTheExactModeCounts)
{
    for (const Shape& shape : bench_shapes())
        for (bool least : {false, true}) {
            if (least && !shape.least_memory_too)
                continue;
            SCOPED_TRACE(shape.name + (least ? " with the least memory" : ""));
            DosSetup setup = setup_for(shape.env);
            setup.out = shape.console ? Stdout::CookedConsole : Stdout::File;
            if (least)
                setup = with_block(setup, lowest_paragraphs(map, setup.environment.size(), true), true);
            setup = guarded(setup, map);
            const DosRun exact = run_com(program, setup);
            setup.fast = true;
            for (int run = 0; run < 2; ++run) {
                const DosRun fast = run_com(program, setup);
                EXPECT_EQ(fast.steps, exact.steps);
                EXPECT_EQ(fast.reads_before_write, exact.reads_before_write);
                EXPECT_EQ(fast.reads_after_write, exact.reads_after_write);
                EXPECT_EQ(fast.writes, exact.writes);
                EXPECT_EQ(first_difference(fast.out, exact.out), "");
                EXPECT_EQ(first_difference(fast.err, exact.err), "");
                EXPECT_EQ(fast.status, exact.status);
                EXPECT_EQ(fast.fault, exact.fault);
                EXPECT_FALSE(fast.blocks.empty());
            }
        }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3 || (std::string(argv[2]) != "8086" && std::string(argv[2]) != "386")) {
        std::fprintf(stderr, "usage: in_process_test NAME.COM 8086|386\n");
        return 2;
    }
    program = slurp(argv[1]);
    if (program.rfind("(no file", 0) == 0) {
        std::fprintf(stderr, "in_process_test: cannot read %s\n", argv[1]);
        return 2;
    }
    only_8086 = std::string(argv[2]) == "8086";
    map = com_map_of(argv[1]);
    if (!missing_from(map).empty()) {
        std::fprintf(stderr, "in_process_test: %s: %s\n", argv[1], missing_from(map).c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
