// libFuzzer target for the shipped ORVIK.COM files: the input becomes an
// environment block and all else DOS hands the program: a DOS version,
// where standard output goes, the room left on the disk, and the memory it
// gets, DOS's way (SP at the top of the block, from the lowest the program
// runs at with that environment up to FFFEh) or DOSBox's (SP at FFFEh, a
// block from the smallest that holds the program up to what DOS gives at
// its prompt, the blocks about 64 KiB among them; where it is too small,
// the program must say so and do nothing else). Every build runs
// in-process, in the emulator's fast mode
// (emulated_dos.h), with the guards on its code and past its output buffer
// (com_memory.h), and is held against the reference, the Linux orvik's
// report of the same entries with each LF as CR LF, and DOS's rules for
// what a full disk, a closed handle or a console in cooked mode lets
// through, on a disk that writes what fits of a write too large for it or
// one that writes nothing of it. A run fails too when it faults (an
// instruction an 8086 lacks in the 8086 build, a stray read or write, an
// unknown call), when it reads the block more than twice a byte (plus 64)
// or after its first write, when its cost (its steps and DOS's work for
// its writes) passes the bound of cost_bound.h, or, where every write is
// taken whole, when its trace breaks the output's cost model
// (cost_model.h).
//
// Cost is fed back to libFuzzer as coverage, two ways, so that the fuzzer
// climbs toward the dearest blocks:
//   - as SlowFuzz does: each run marks the level of its cost a byte of the
//     block, and an input that reaches a level not seen before is kept;
//   - as PerfFuzz does: for each translated block of the program, the
//     level of the times it ran for each byte of the block, so that an
//     input that makes any one loop run more a byte is kept, even when the
//     run's total barely moves.
// Its first corpus is the benchmark's shapes, in the block DOS gives at
// its prompt and at the lowest SP, and the full report followed by each
// of the dearest fillers, also in DOSBox's smallest block and one
// paragraph less (fuzz_seeds). Besides
// libFuzzer's own mutations, one in four repeats a short stretch of the
// input from some place in it to the size of a full DOS environment: a
// cost a byte shows at its full size only in a block made of it, which
// byte-at-a-time mutations reach too slowly. One in eight writes one byte
// from some place to the end of its entry, and one in eight chooses the
// memory anew: so a run of one kind of byte, after whatever stood before
// it, meets the output buffer's edge at any offset.
//
// The builds are ORVIK_COM_FILES, "NAME.COM:8086" or "NAME.COM:386" joined
// by commas, or, where it is set, the environment variable of that name;
// each with NAME.map beside it. The reference is ORVIK_BINARY.
#include "com_memory.h"
#include "cost_bound.h"
#include "cost_model.h"
#include "dosbox.h"
#include "emulated_dos.h"
#include "first_difference.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One counter for each build and level of cost, in half-steps a byte of
// the block beyond an empty environment's steps.
constexpr size_t cost_levels = 64;
constexpr size_t most_builds = 4;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t cost_counters[most_builds][cost_levels];

// And for each build, translated block (by where it starts, folded into
// block_slots) and level of its runs a byte of the block: a quarter of an
// octave each, from 1/16 of a run a byte up.
constexpr size_t block_slots = 256;
constexpr size_t run_levels = 48;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t
    block_counters[most_builds][block_slots][run_levels];

// About 4 log2(1 + 16 runs / bytes): the place of the top bit and the two
// bits after it.
size_t run_level(uint64_t runs, size_t bytes)
{
    const uint64_t x = 1 + 16 * runs / bytes;
    unsigned top = 0;
    while (x >> (top + 1))
        ++top;
    const unsigned quarter = unsigned(top >= 2 ? x >> (top - 2) : x << (2 - top)) & 3;
    const size_t level = 4 * top + quarter;
    return level < run_levels ? level : run_levels - 1;
}

struct Build {
    std::string path;
    std::string program;
    bool only_8086;
    ComMap map;
    uint64_t empty_cost = 0;
};

std::vector<Build> load_builds()
{
    std::vector<Build> builds;
    const char* named = std::getenv("ORVIK_COM_FILES");
    std::string list = named && *named ? named : ORVIK_COM_FILES;
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string item = list.substr(at, comma - at);
        const size_t colon = item.rfind(':');
        const std::string path = item.substr(0, colon);
        Build b{path, slurp(path), item.substr(colon + 1) == "8086", com_map_of(path)};
        if (b.program.rfind("(no file", 0) == 0) {
            std::fprintf(stderr, "fuzz_orvik_com: cannot read %s\n", b.path.c_str());
            std::abort();
        }
        if (!missing_from(b.map).empty()) {
            std::fprintf(stderr, "fuzz_orvik_com: %s: %s\n", b.path.c_str(), missing_from(b.map).c_str());
            std::abort();
        }
        DosSetup empty;
        empty.environment = std::string(1, '\0');
        empty.only_8086 = b.only_8086;
        empty.fast = true;
        b.empty_cost = run_cost(run_com(b.program, guarded(empty, b.map)));
        builds.push_back(b);
        at = comma + 1;
    }
    if (builds.size() > most_builds)
        std::abort();
    return builds;
}

// Entries the reference must not be handed: ones the dynamic loader, the C
// library or a sanitizer would act on. None is a name the report asks for,
// so leaving them out changes nothing it prints.
bool for_the_loader(const std::string& entry)
{
    for (const char* prefix : {"LD_", "GLIBC_", "MALLOC_", "ASAN_", "UBSAN_", "LSAN_", "GCONV_"})
        if (entry.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The Linux orvik's standard output with exactly these entries.
std::string reference(const std::vector<std::string>& entries)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const std::string& e : entries)
        if (!for_the_loader(e))
            envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(ORVIK_BINARY), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, ORVIK_BINARY, &actions, nullptr, argv, envp.data()) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return text;
}

void fail(const Build& build, const char* what, const std::string& why)
{
    std::fprintf(stderr, "%s: %s: %s\n", build.path.c_str(), what, why.c_str());
    std::abort();
}

// Where standard output goes, the disk's room and the memory.
constexpr size_t head = 4;

const std::string no_memory = "ORVIK: not enough memory\r\n";

// The memory a run gets, as choice says, its low five bits a step and
// bits 5 and 6 a scale. Bit 7 clear: DOS's way, SP at the top of the
// block: the lowest SP the program runs at with this environment block,
// and above it, as the scale says, 0 to 62 bytes, 0 to 992, what takes the
// output buffer from the least to the largest in 31 steps, or 0 to
// 253,952, at most FFFEh. Bit 7 set: a block, DOSBox's way (SP at
// FFFEh whatever the block), by the scale:
//   0: from one paragraph less than the smallest that gives the report down
//      to the smallest that holds the program and its data;
//   1, 2: from the smallest that gives the report up, by 0 to 31
//      paragraphs or 0 to 496;
//   3: for steps 0 to 15, the blocks about 64 KiB, where the start-up
//      stops trusting the block's end, FFCh to 1003h paragraphs, DOS's way
//      at odd steps; for 16 to 31, sixteen steps from the smallest that
//      gives the report up to what DOS gives at its prompt, 9E6Dh, at 31
//      (FFh).
// So the output buffer takes sizes from the least to the largest: DOS's
// way, the first scales give the least and a little more, the third steps
// up to the largest, and libFuzzer's own mutations of the byte the rest.
DosSetup with_memory(DosSetup setup, uint8_t choice, const ComMap& map)
{
    const size_t block = setup.environment.size();
    const unsigned step = choice & 0x1f;
    const unsigned scale = (choice >> 5) & 3;
    if ((choice & 0x80) == 0) {
        const unsigned above =
            scale == 2 ? (most_buffered - least_buffered) / 2 * step / 31 * 2 : 2 * (step << (4 * scale));
        return with_sp(setup, std::min(lowest_sp(map, block) + above, 0xfffeu));
    }
    const unsigned least = lowest_paragraphs(map, block, true);
    if (scale == 0)
        return with_block(setup, least - 1 - (least - 1 - smallest_paragraphs(map)) * step / 31, true);
    if (scale < 3)
        return with_block(setup, least + (step << (4 * (scale - 1))), true);
    if (step < 16)
        return with_block(setup, 0xffc + step / 2, step % 2 == 0);
    return with_block(setup, least + (prompt_block_paragraphs - least) * (step - 15) / 16, true);
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed)
{
    std::minstd_rand random(seed);
    const unsigned kind = size > head + 1 ? unsigned(random() % 8) : 7;
    if (kind == 0) {   // the memory, anew
        data[3] = uint8_t(random());
        return size;
    }
    if (kind == 1) {
        // One byte from some place to the end of its entry: a run of one
        // kind of byte, which the output may treat apart (half the time a
        // byte up to '%'), after whatever stood before it.
        const uint8_t byte = uint8_t(random() % 2 ? 1 + random() % '%' : 1 + random() % 255);
        for (size_t at = head + random() % (size - head); at < size && data[at] != 0; ++at)
            data[at] = byte;
        return size;
    }
    if (kind > 3)
        return LLVMFuzzerMutate(data, size, max_size);
    const size_t from = head + random() % (size - head);
    const size_t length = 1 + random() % std::min<size_t>(16, size - from);
    uint8_t stretch[16];
    std::memcpy(stretch, data + from, length);
    const size_t end = std::min<size_t>(max_size, head + 32768);
    size_t at = head + random() % (size - head);
    for (; at + length <= end; at += length)
        std::memcpy(data + at, stretch, length);
    return at;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<Build> builds = load_builds();
    if (size < head)
        return 0;
    // First byte: where standard output goes, 1 in 8 a DOS 1.x, whether a
    // disk takes only whole writes, and DOS 2 (no trailer after the block)
    // or a later one; the next two: the room on the disk, or all it needs
    // from 8000h up; the fourth: the memory.
    const Stdout to = Stdout(data[0] & 3);
    const bool dos1 = (data[0] & 0x1c) == 0x1c;
    const bool whole_writes_only = (data[0] & 0x20) != 0;
    const unsigned dos_major = dos1 ? 1 : (data[0] & 0x40) != 0 ? 2 : 5;
    const unsigned room = unsigned(data[1]) << 8 | data[2];

    // The rest: entries between NULs, the empty ones dropped, as many as a
    // DOS environment holds.
    std::vector<std::string> entries;
    std::string block;
    std::string entry;
    for (size_t i = head; i <= size; ++i) {
        if (i < size && data[i] != 0) {
            entry += char(data[i]);
            continue;
        }
        if (!entry.empty() && block.size() + entry.size() + 2 <= 32768) {
            entries.push_back(entry);
            block += entry + '\0';
        }
        entry.clear();
    }
    block += '\0';

    const std::string report = crlf(reference(entries));
    std::string out = dos1 ? "ORVIK needs DOS 2.0 or later.\r\n" : report;
    std::string err;
    int status = dos1 ? -1 : 0;
    // A disk that fills up before the report is written.
    const bool fills = !dos1 && to == Stdout::File && room < 0x8000 && room < out.size();
    // Where every write is taken whole, the output's cost model holds.
    const bool written_whole = !dos1 && (to == Stdout::CookedConsole || to == Stdout::RawConsole ||
                                         (to == Stdout::File && room >= report.size()));
    if (!dos1 && to == Stdout::Closed) {
        out.clear();
        err = "ORVIK: write error\r\n";
        status = 1;
    } else if (fills) {
        out.resize(room);
        err = "ORVIK: write error\r\n";
        status = 1;
    } else if (!dos1 && to == Stdout::CookedConsole) {
        std::string shown;
        for (char c : out)
            if (c != '\x1a')
                shown += c;
        out = shown;
    }

    for (size_t b = 0; b < builds.size(); ++b) {
        const Build& build = builds[b];
        DosSetup setup;
        setup.environment = block;
        setup.dos_major = dos_major;
        setup.out = to;
        setup.disk_room = room < 0x8000 ? room : SIZE_MAX;
        setup.whole_writes_only = whole_writes_only;
        setup.only_8086 = build.only_8086;
        setup.fast = true;
        setup.probes = {build.map.copy_text_end};
        setup = guarded(with_memory(setup, data[3], build.map), build.map);
        const bool enough = memory_top(setup) >= lowest_sp(build.map, block.size());
        const DosRun run = run_com(build.program, setup);
        if (!run.fault.empty())
            fail(build, "the run faulted", run.fault);
        // A block too small: the message alone.
        const bool refused = !dos1 && !enough;
        const std::string wanted_out = refused ? "" : out;
        const std::string wanted_err = refused ? no_memory : err;
        const int wanted_status = refused ? 1 : status;
        if (run.out != wanted_out)
            fail(build, "standard output", first_difference(run.out, wanted_out));
        if (run.err != wanted_err)
            fail(build, "standard error", first_difference(run.err, wanted_err));
        if (run.status != wanted_status)
            fail(build, "exit code", std::to_string(run.status) + ", wanted " + std::to_string(wanted_status));
        const std::string model =
            written_whole && !refused ? cost_model_fault(run, output_buffer_size(setup, build.map)) : "";
        if (!model.empty())
            fail(build, "the output's cost model (cost_model.h)", model);
        if (run.reads_before_write > 2 * block.size() + 64 || run.reads_after_write != 0)
            fail(build, "environment bytes read before and after the first write",
                 std::to_string(run.reads_before_write) + " + " + std::to_string(run.reads_after_write) +
                     ", where two a byte of the block and 64 are allowed, all before: " +
                     std::to_string(2 * block.size() + 64) + " + 0");
        const uint64_t bound =
            step_bound(block.size(), output_buffer_size(setup, build.map)) + (fills ? full_disk_steps() : 0);
        if (run_cost(run) > bound)
            fail(build, "the cost bound (cost_bound.h)",
                 "a cost of " + std::to_string(run_cost(run)) + " against step_bound(" + std::to_string(block.size()) +
                     " bytes, a buffer of " + std::to_string(output_buffer_size(setup, build.map)) + ")" +
                     (fills ? " + full_disk_steps()" : "") + " = " + std::to_string(bound));
        const uint64_t cost = run_cost(run);
        const uint64_t beyond_empty = cost > build.empty_cost ? cost - build.empty_cost : 0;
        const size_t level = size_t(2 * beyond_empty / block.size());
        cost_counters[b][level < cost_levels ? level : cost_levels - 1] = 1;
        for (const BlockRuns& ran : run.blocks)
            block_counters[b][(ran.offset ^ ran.offset >> 8) % block_slots][run_level(ran.runs, block.size())] = 1;
    }
    return 0;
}
