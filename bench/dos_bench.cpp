// What ORVIK.COM costs on the environments that are hardest for it: every
// shape of a 32,000-byte block in tests/cases/cases.h (floods of short
// entries that begin like the report's names, near misses, entries that all
// differ, everything first, long values of LF and Ctrl-Z bytes, to a file
// and to a console, ...) and values of one byte each (bench_shapes.h),
// beside an empty and a typical environment; those whose report is half as
// long as their block or more with the least memory that gives the report
// as well as with all DOS gives at its prompt.
//
//   build/tests/dos_bench [--exact] [--only TEXT] [NAME.COM:8086|386 ...]     (built by ./test.sh)
//
// Without arguments it measures every ORVIK.COM the build makes, two ways:
//   - exactly, run in-process on an emulated CPU (tests/emulator/emulated_dos.h),
//     with the guards of tests/com/com_memory.h:
//     the instructions a run executes and its steps (each repetition of a
//     string instruction counted), its writes and its cost (its steps and
//     DOS's work for its writes, tests/com/cost_bound.h), the bytes of the
//     environment it reads before and after its first write, and for the
//     8086 build an estimate of an 8088's time at 4.77 MHz from Intel's
//     timing table, with a profile by function from the linker's map
//     (NAME.map beside NAME.COM) for the empty and the typical
//     environment. These are the same on every run. Targets: at most two
//     reads a byte of the block, plus 64, all before the first write (the
//     start-up's measure and copy); an 8088's time at most 20 ms on an
//     empty environment, about what DOS itself spends loading a .COM on an
//     XT, and 33 ms on the typical one, where 22 ms is the goal, shown but
//     not yet met;
//   - emulated time under DOSBox, the cross-check on a real DOS emulator:
//     a fixed 3,000 cycles a millisecond (about a slow 386), 20 runs (1,000
//     of a small environment) timed by LAUNCH.COM with the BIOS clock of the
//     emulated machine, with all memory and, for the shapes written to a
//     file, with the least too; targets: at most 0.15 s a run on every
//     shape, where 0.1 s is the goal, 0.010 s on the typical environment
//     and 0.005 s on an empty one. And first what DOS spends on a write of
//     each of some sizes, LAUNCH.COM timing 16,384 of them, against the
//     term the cost bound takes for it; and from the timed runs, the
//     slowest rate at which DOSBox runs a cost of 0.1 s or more, and the
//     time the bound of a 32,000-byte block takes at that rate: at most
//     0.15 s. --exact leaves all this out; --only TEXT measures the shapes
//     whose names hold TEXT alone.
// Each run's report is checked byte for byte. Exits 1 when a target is
// missed.
#include "bench_shapes.h"
#include "com_map.h"
#include "com_memory.h"
#include "cost_bound.h"
#include "dosbox.h"
#include "emulated_dos.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t reads_slack = 64;
// Runs timed together: a BIOS tick is 55 ms, so the small environments,
// which take a few milliseconds, are run the more often: 1,000 runs tell
// 0.055 ms apart.
constexpr int runs = 20;
constexpr int runs_small = 1000;

int status = 0;

// One shape with the memory it is measured with.
struct Measure {
    Shape shape;
    // All the memory DOS gives at its prompt (0), or a block of the least
    // memory that gives the report and this many bytes more (1 and up).
    unsigned beyond_least;
    bool least() const { return beyond_least != 0; }
    std::string label() const
    {
        return shape.name + (beyond_least == 1 ? " (least memory)"
                             : least()         ? " (least memory + " + std::to_string(beyond_least / 1024) + " KiB)"
                                               : "");
    }
};

// What a run costs, in-process, for the rate under DOSBox.
struct Cost {
    uint64_t cost = 0;
    bool counted = false;
};

int runs_of(const Shape& shape)
{
    return environment_block(shape.env).size() < 1000 ? runs_small : runs;
}

std::string expected(const Shape& shape)
{
    return crlf(shape.out);
}

// A figure against its target, and its goal where it has one; resolution
// is what the figure may read too high by (a BIOS tick over the runs
// timed), which the target allows.
void judge(const std::string& label, double value, double target, double goal, const char* unit,
           double resolution = 0)
{
    bool ok = value >= 0 && value - resolution <= target;
    if (!ok)
        status = 1;
    std::printf("  %-60s %8.4f %-8s (target <= %.3f)  %s", label.c_str(), value, unit, target,
                ok ? "ok" : "MISSED");
    if (goal > 0)
        std::printf(";  goal <= %.3f: %s", goal, value >= 0 && value <= goal ? "met" : "not yet");
    std::printf("\n");
}

// The block, in paragraphs, that holds ORVIK's least memory for shape and
// the bytes a measure asks beyond it, DOSBox's way.
unsigned least_paragraphs(const ComMap& map, const Measure& measure)
{
    return lowest_paragraphs(map, environment_block(measure.shape.env).size(), true) +
           (measure.beyond_least == 1 ? 0 : measure.beyond_least / 16);
}

// Seconds a run of com takes on the emulated machine, for each measure in
// one DOSBox start; a negative figure when a run went wrong, wrote another
// report than the one expected or, with the least memory, did not get
// exactly that block or wrote past it.
std::vector<double> emulated_seconds(const std::string& com, const ComMap& map, const std::vector<Measure>& all)
{
    const fs::path folder = fs::path(DOSBOX_FOLDER) / "bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "c");
    fs::copy_file(com, folder / "c" / "ORVIK.COM");
    fs::copy_file(LAUNCH_COM, folder / "c" / "LAUNCH.COM");
    std::string autoexec = "mount c \"" + (folder / "c").string() + "\"\nc:\n";
    for (size_t i = 0; i < all.size(); ++i) {
        const Shape& shape = all[i].shape;
        const std::string stem = "T" + std::to_string(i + 1);
        char count[8];
        std::snprintf(count, sizeof count, "%04X",
                      (all[i].least() ? least_paragraphs(map, all[i]) : unsigned(runs_of(shape))) & 0xffff);
        const char mode = all[i].least() ? 'L' : shape.console ? 'C' : 'T';
        write_file(folder / "c" / (stem + ".IN"), launch_input(true, {}, shape.env, mode, count));
        autoexec += "LAUNCH " + stem + " > " + stem + ".OUT\n";
    }
    autoexec += "exit\n";
    std::vector<double> seconds;
    bool finished = run_dosbox(folder, autoexec, 900, "fixed 3000");
    for (size_t i = 0; i < all.size(); ++i) {
        const Shape& shape = all[i].shape;
        const fs::path stem = folder / "c" / ("T" + std::to_string(i + 1));
        const std::string ticks = slurp(stem.string() + ".TK");
        const int count = all[i].least() ? runs : runs_of(shape);
        std::string reports;
        for (int run = 0; run < count; ++run)
            reports += expected(shape);
        bool ran = finished && slurp(stem.string() + ".ST") == "0" &&
                   slurp(stem.string() + ".OUT") == reports && !ticks.empty() &&
                   ticks.find_first_not_of("0123456789") == std::string::npos;
        if (all[i].least()) {
            // The block, the launcher's right above it, and of that block
            // only the two words DOSBox itself writes there.
            char block[16];
            std::snprintf(block, sizeof block, "%04X = ", least_paragraphs(map, all[i]) & 0xffff);
            const std::string memory = slurp(stem.string() + ".MEM");
            ran = ran && (memory == block + std::string("2 FFFC FFFE ") || memory == block + std::string("0 "));
        }
        if (!ran)
            std::printf("  %s: the run went wrong; see %s\n", all[i].label().c_str(), stem.c_str());
        seconds.push_back(ran ? std::stod(ticks) / ticks_a_second / count : -1);
    }
    return seconds;
}

// What DOS spends under DOSBox on a write of each size, in cycles at 3,000
// a millisecond, against the term of the cost bound; a negative figure
// where the writes went wrong.
void time_writes()
{
    const std::vector<unsigned> sizes = {1, 64, 256, least_buffered, 1024, most_buffered};
    const std::vector<double> timed =
        time_writes_under_dosbox(fs::path(DOSBOX_FOLDER) / "writes", LAUNCH_COM, sizes, 900);
    std::printf("DOS's work for a write under DOSBox at 3,000 cycles/ms, to NUL: cycles a write, a BIOS tick "
                "allowed, against the cost bound's steps\n");
    for (size_t i = 0; i < sizes.size(); ++i) {
        const unsigned size = sizes[i];
        const double cycles = timed[i];
        const bool ok = cycles >= 0 && cycles <= double(write_steps(size));
        if (!ok)
            status = 1;
        std::printf("  a write of %5u bytes (%6u writes) %8.1f cycles  (the bound's term: %llu steps)  %s\n", size,
                    writes_timed(size), cycles, static_cast<unsigned long long>(write_steps(size)),
                    ok ? "ok" : "MISSED");
    }
}

// Where an 8088's time went, by function of the linker's map: the
// start-up's code comes before the first symbol.
void print_profile(const std::string& com, const DosRun& run)
{
    const std::string map = com.substr(0, com.rfind('.')) + ".map";
    Code code;
    if (!read_map(map.c_str(), code)) {
        std::printf("    (no profile: cannot read %s)\n", map.c_str());
        return;
    }
    std::vector<std::pair<uint64_t, std::string>> by_function;
    auto add = [&](const std::string& name, uint64_t clocks) {
        for (auto& [sum, function] : by_function)
            if (function == name) {
                sum += clocks;
                return;
            }
        by_function.emplace_back(clocks, name);
    };
    for (unsigned offset = 0; offset < run.clocks_at.size(); ++offset) {
        if (run.clocks_at[offset] == 0)
            continue;
        auto after = code.symbols.upper_bound(offset);
        add(after == code.symbols.begin() ? "(start-up)" : std::prev(after)->second,
            run.clocks_at[offset]);
    }
    std::sort(by_function.rbegin(), by_function.rend());
    for (const auto& [clocks, function] : by_function)
        std::printf("    %6.2f ms %5.1f%%  %s\n", ms_at_4_77_mhz(clocks),
                    100.0 * double(clocks) / double(run.clocks_8088), function.c_str());
}

// The least memory that gives the report, for environments of some sizes:
// the block DOS's way (SP in its last word), from the linker's map and
// com_sizes.h, which in_process_test holds to the paragraph.
void print_least_memory(const std::string& com, const ComMap& map)
{
    std::printf("%s: the least memory that gives the report (a block, DOS's way; the output buffer %u bytes, "
                "%u from %u bytes more)\n",
                com.c_str(), least_buffered, most_buffered, most_buffered - least_buffered);
    const std::pair<const char*, std::vector<std::string>> envs[] = {
        {"an empty environment", {}},
        {"the typical environment", typical_environment},
        {"a 3,000-byte environment", {"PATH=" + std::string(3000 - sizeof "PATH=" - 1, 'p')}},
        {"a 32,000-byte environment", {"PATH=" + std::string(shape_size - sizeof "PATH=" - 1, 'p')}},
    };
    for (const auto& [name, env] : envs) {
        const size_t size = environment_block(env).size();
        std::printf("  %-30s %5zu B  %6u B\n", name, size, lowest_paragraphs(map, size, false) * 16);
    }
}

// One build's exact figures on every measure, run in-process:
// instructions, steps, writes and cost, bytes of the block read before and
// after the first write, and for the 8086 build an 8088's time; each
// report checked byte for byte. Gives each measure's cost.
std::vector<Cost> count_exactly(const std::string& com, const ComMap& map, bool only_8086,
                                const std::vector<Measure>& all)
{
    std::vector<Cost> costs(all.size());
    const std::string program = slurp(com);
    std::printf("%s run in-process (%s): instructions; steps, in all and a byte of the block; writes; cost "
                "a byte; bytes of the block read before and after the first write%s\n",
                com.c_str(), only_8086 ? "8086" : "386", only_8086 ? "; 8088 time at 4.77 MHz" : "");
    for (size_t m = 0; m < all.size(); ++m) {
        const Shape& shape = all[m].shape;
        DosSetup setup;
        setup.environment = environment_block(shape.env);
        setup.only_8086 = only_8086;
        setup.profile = only_8086 && shape.most_ms_8088 > 0;
        setup.out = shape.console ? Stdout::CookedConsole : Stdout::File;
        if (all[m].least())
            setup = with_block(setup, least_paragraphs(map, all[m]), true);
        const DosRun run = run_com(program, guarded(setup, map));
        const size_t size = setup.environment.size();
        if (!run.fault.empty() || run.out != expected(shape) || run.status != 0) {
            std::printf("  %s: the run went wrong: %s\n", all[m].label().c_str(),
                        run.fault.empty() ? "another report" : run.fault.c_str());
            status = 1;
            continue;
        }
        costs[m] = {run_cost(run), true};
        std::printf("  %-60s %8llu  %8llu  %6.2f  %4zu  %6.2f  %6zu + %zu", all[m].label().c_str(),
                    static_cast<unsigned long long>(run.instructions),
                    static_cast<unsigned long long>(run.steps), double(run.steps) / double(size),
                    run.writes.size(), double(run_cost(run)) / double(size), run.reads_before_write,
                    run.reads_after_write);
        if (only_8086)
            std::printf("  %7.2f ms", ms_at_4_77_mhz(run.clocks_8088));
        std::printf("\n");
        const bool ok = run.reads_before_write <= 2 * size + reads_slack && run.reads_after_write == 0;
        if (!ok) {
            status = 1;
            std::printf("  %-60s %zu + %zu B  (target <= %zu + 0)  MISSED\n",
                        (shape.name + ", reads").c_str(), run.reads_before_write,
                        run.reads_after_write, 2 * size + reads_slack);
        }
        if (only_8086 && shape.most_ms_8088 > 0) {
            const double ms = ms_at_4_77_mhz(run.clocks_8088);
            const bool within = ms <= shape.most_ms_8088;
            if (!within)
                status = 1;
            std::printf("  %-60s %8.2f ms      (target <= %.0f)  %s", (shape.name + ", 8088 at 4.77 MHz").c_str(),
                        ms, shape.most_ms_8088, within ? "ok" : "MISSED");
            if (shape.goal_ms_8088 < shape.most_ms_8088)
                std::printf(";  goal <= %.0f: %s", shape.goal_ms_8088,
                            ms <= shape.goal_ms_8088 ? "met" : "not yet");
            std::printf("\n");
            print_profile(com, run);
        }
    }
    return costs;
}

// The slowest rate, in cost a second, at which DOSBox ran a measure of 0.1
// s or more, and the time the bound of a 32,000-byte block takes at it.
void judge_the_bound(const std::vector<Measure>& timed, const std::vector<Cost>& costs,
                     const std::vector<double>& seconds)
{
    double slowest = 0;
    std::string which;
    for (size_t m = 0; m < timed.size(); ++m) {
        if (!costs[m].counted || seconds[m] < 0.1)
            continue;
        const double rate = double(costs[m].cost) / seconds[m];
        if (slowest == 0 || rate < slowest) {
            slowest = rate;
            which = timed[m].label();
        }
    }
    if (slowest == 0) {
        std::printf("  no run of 0.1 s or more to take DOSBox's rate from\n");
        status = 1;
        return;
    }
    std::printf("  the slowest rate of a run of 0.1 s or more: %.3f million a second (%s)\n", slowest / 1e6,
                which.c_str());
    judge("the bound of a 32,000-byte block at that rate", double(step_bound(shape_size, most_buffered)) / slowest,
          shape_most_seconds, 0, "s");
}

}  // namespace

int main(int argc, char** argv)
{
    if (!dosbox_installed()) {
        std::printf("dos_bench: DOSBox is missing; ./test.sh installs it\n");
        return 1;
    }
    // The .COM files to time, each NAME.COM:8086 or NAME.COM:386: those
    // named on the command line, or every one the build makes.
    std::vector<std::string> coms(argv + 1, argv + argc);
    bool dosbox = true;
    std::string only;
    while (!coms.empty() && (coms[0] == "--exact" || (coms[0] == "--only" && coms.size() > 1))) {
        if (coms[0] == "--exact") {
            dosbox = false;
        } else {
            only = coms[1];
            coms.erase(coms.begin());
        }
        coms.erase(coms.begin());
    }
    std::vector<Measure> all;
    for (const Shape& shape : bench_shapes())
        if (shape.name.find(only) != std::string::npos) {
            all.push_back({shape, 0});
            if (shape.least_memory_too) {
                all.push_back({shape, quick_beyond_least});
                all.push_back({shape, 1});
            }
        }
    if (coms.empty())
        for (std::string list = ORVIK_COM_FILES; !list.empty();) {
            size_t comma = list.find(',');
            coms.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    if (dosbox)
        time_writes();
    for (const std::string& item : coms) {
        const size_t colon = item.rfind(':');
        const std::string com = item.substr(0, colon);
        const bool only_8086 = colon != std::string::npos && item.substr(colon + 1) == "8086";
        const ComMap map = com_map_of(com);
        if (!missing_from(map).empty()) {
            std::printf("%s: %s\n", com.c_str(), missing_from(map).c_str());
            status = 1;
            continue;
        }
        print_least_memory(com, map);
        const std::vector<Cost> costs = count_exactly(com, map, only_8086, all);
        if (!dosbox)
            continue;
        std::printf("%s under DOSBox at 3,000 cycles/ms, %d runs each (%d for the small ones)\n",
                    com.c_str(), runs, runs_small);
        // LAUNCH.COM passes a console's writes on as they are only with all
        // memory: with the least, the shapes written to a file are timed.
        std::vector<Measure> timed;
        std::vector<Cost> timed_costs;
        for (size_t m = 0; m < all.size(); ++m)
            if (!all[m].least() || !all[m].shape.console) {
                timed.push_back(all[m]);
                timed_costs.push_back(costs[m]);
            }
        const std::vector<double> seconds = emulated_seconds(com, map, timed);
        for (size_t m = 0; m < timed.size(); ++m) {
            const Shape& shape = timed[m].shape;
            const std::string label =
                timed[m].label() + " (" + std::to_string(environment_block(shape.env).size()) + " B)";
            if (timed[m].beyond_least == 1)
                std::printf("  %-60s %8.4f s a run  (no target: the cost bound holds it)%s\n", label.c_str(),
                            seconds[m], seconds[m] < 0 ? "  MISSED" : "");
            else
                judge(label, seconds[m], shape.most_seconds, shape.goal_seconds, "s a run",
                      1 / ticks_a_second / (timed[m].least() ? runs : runs_of(shape)));
            if (timed[m].beyond_least == 1 && seconds[m] < 0)
                status = 1;
        }
        if (only.empty())
            judge_the_bound(timed, timed_costs, seconds);
    }
    return status;
}
