// What ORVIK.COM costs on the environments that are hardest for it: every
// shape of a 32,000-byte block in tests/cases/cases.h (floods of short
// entries that begin like the report's names, near misses, entries that all
// differ, everything first, long values of LF and Ctrl-Z bytes, to a file
// and to a console, one at the lowest SP, ...), beside an empty and a
// typical environment (tests/cases/bench_shapes.h).
//
//   build/tests/dos_bench [--exact] [--only TEXT] [NAME.COM:8086|386 ...]     (built by ./test.sh)
//
// Without arguments it measures every ORVIK.COM the build makes, two ways:
//   - exactly, run in-process on an emulated CPU (tests/emulator/emulated_dos.h),
//     with the guards of tests/com/com_memory.h:
//     the instructions a run executes and its steps (each repetition of a
//     string instruction counted), the bytes of the environment it reads
//     before and after its first write, and for the 8086 build an estimate
//     of an 8088's time at 4.77 MHz from Intel's timing table, with a
//     profile by function from the linker's map (NAME.map beside NAME.COM)
//     for the empty and the typical environment. These are the same on
//     every run. Targets: at most two reads a byte of the block, plus 64,
//     all before the first write (the start-up's measure and copy); an
//     8088's time at most 20 ms on an empty environment, about what DOS
//     itself spends loading a .COM on an XT, and 33 ms on the typical one,
//     where 22 ms is the goal, shown but not yet met;
//   - emulated time under DOSBox, the cross-check on a real DOS emulator:
//     a fixed 3,000 cycles a millisecond (about a slow 386), 20 runs (1,000
//     of a small environment) timed by LAUNCH.COM with the BIOS clock of the
//     emulated machine; targets: at most 0.15 s a run on every shape, where
//     0.1 s is the goal, 0.010 s on the typical environment and 0.005 s on
//     an empty one. A shape at the lowest SP is not timed: LAUNCH.COM
//     times runs with the memory DOS gives. --exact leaves this out;
//     --only TEXT measures the shapes whose names hold TEXT alone.
// Each run's report is checked byte for byte. Exits 1 when a target is
// missed.
#include "bench_shapes.h"
#include "com_map.h"
#include "com_memory.h"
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
constexpr double ticks_a_second = 1193182.0 / 65536;

int status = 0;

int runs_of(const Shape& shape)
{
    return environment_block(shape.env).size() < 1000 ? runs_small : runs;
}

std::string expected(const Shape& shape)
{
    return crlf(shape.out);
}

void judge(const std::string& label, double value, double target, double goal, const char* unit)
{
    bool ok = value >= 0 && value <= target;
    if (!ok)
        status = 1;
    std::printf("  %-44s %8.4f %-8s (target <= %.3f)  %s", label.c_str(), value, unit, target,
                ok ? "ok" : "MISSED");
    if (goal > 0)
        std::printf(";  goal <= %.3f: %s", goal, value >= 0 && value <= goal ? "met" : "not yet");
    std::printf("\n");
}

// Seconds a run of com takes on the emulated machine, for each shape in one
// DOSBox start; a negative figure when a run went wrong or wrote another
// report than the one expected.
std::vector<double> emulated_seconds(const std::string& com, const std::vector<Shape>& all)
{
    const fs::path folder = fs::path(DOSBOX_FOLDER) / "bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "c");
    fs::copy_file(com, folder / "c" / "ORVIK.COM");
    fs::copy_file(LAUNCH_COM, folder / "c" / "LAUNCH.COM");
    std::string autoexec = "mount c \"" + (folder / "c").string() + "\"\nc:\n";
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string stem = "T" + std::to_string(i + 1);
        char count[5];
        std::snprintf(count, sizeof count, "%04X", unsigned(runs_of(all[i])));
        write_file(folder / "c" / (stem + ".IN"),
                   launch_input(true, {}, all[i].env, all[i].console ? 'C' : 'T', count));
        autoexec += "LAUNCH " + stem + " > " + stem + ".OUT\n";
    }
    autoexec += "exit\n";
    std::vector<double> seconds;
    bool finished = run_dosbox(folder, autoexec, 900, "fixed 3000");
    for (size_t i = 0; i < all.size(); ++i) {
        const fs::path stem = folder / "c" / ("T" + std::to_string(i + 1));
        const std::string ticks = slurp(stem.string() + ".TK");
        std::string reports;
        for (int run = 0; run < runs_of(all[i]); ++run)
            reports += expected(all[i]);
        bool ran = finished && slurp(stem.string() + ".ST") == "0" &&
                   slurp(stem.string() + ".OUT") == reports && !ticks.empty() &&
                   ticks.find_first_not_of("0123456789") == std::string::npos;
        if (!ran)
            std::printf("  %s: the run went wrong; see %s\n", all[i].name.c_str(), stem.c_str());
        seconds.push_back(ran ? std::stod(ticks) / ticks_a_second / runs_of(all[i]) : -1);
    }
    return seconds;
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

// One build's exact figures on every shape, run in-process: instructions,
// steps, bytes of the block read before and after the first write, and for
// the 8086 build an 8088's time; each report checked byte for byte.
void count_exactly(const std::string& com, bool only_8086, const std::vector<Shape>& all)
{
    const std::string program = slurp(com);
    const ComMap map = com_map_of(com);
    if (map.code_end == 0 || map.data_end == 0) {
        std::printf("%s: no end of the code or the data in its map\n", com.c_str());
        status = 1;
        return;
    }
    std::printf("%s run in-process (%s): instructions; steps, in all and a byte of the block; "
                "bytes of the block read before and after the first write%s\n",
                com.c_str(), only_8086 ? "8086" : "386", only_8086 ? "; 8088 time at 4.77 MHz" : "");
    for (const Shape& shape : all) {
        DosSetup setup;
        setup.environment = environment_block(shape.env);
        setup.only_8086 = only_8086;
        setup.profile = only_8086 && shape.most_ms_8088 > 0;
        setup.out = shape.console ? Stdout::CookedConsole : Stdout::File;
        if (shape.lowest_stack)
            setup.sp = lowest_sp(map, setup.environment.size());
        const DosRun run = run_com(program, guarded(setup, map));
        const size_t size = setup.environment.size();
        if (!run.fault.empty() || run.out != expected(shape) || run.status != 0) {
            std::printf("  %s: the run went wrong: %s\n", shape.name.c_str(),
                        run.fault.empty() ? "another report" : run.fault.c_str());
            status = 1;
            continue;
        }
        std::printf("  %-44s %8llu  %8llu  %6.2f  %6zu + %zu", shape.name.c_str(),
                    static_cast<unsigned long long>(run.instructions),
                    static_cast<unsigned long long>(run.steps), double(run.steps) / double(size),
                    run.reads_before_write, run.reads_after_write);
        if (only_8086)
            std::printf("  %7.2f ms", ms_at_4_77_mhz(run.clocks_8088));
        std::printf("\n");
        const bool ok = run.reads_before_write <= 2 * size + reads_slack && run.reads_after_write == 0;
        if (!ok) {
            status = 1;
            std::printf("  %-44s %zu + %zu B  (target <= %zu + 0)  MISSED\n",
                        (shape.name + ", reads").c_str(), run.reads_before_write,
                        run.reads_after_write, 2 * size + reads_slack);
        }
        if (only_8086 && shape.most_ms_8088 > 0) {
            const double ms = ms_at_4_77_mhz(run.clocks_8088);
            const bool within = ms <= shape.most_ms_8088;
            if (!within)
                status = 1;
            std::printf("  %-44s %8.2f ms      (target <= %.0f)  %s", (shape.name + ", 8088 at 4.77 MHz").c_str(),
                        ms, shape.most_ms_8088, within ? "ok" : "MISSED");
            if (shape.goal_ms_8088 < shape.most_ms_8088)
                std::printf(";  goal <= %.0f: %s", shape.goal_ms_8088,
                            ms <= shape.goal_ms_8088 ? "met" : "not yet");
            std::printf("\n");
            print_profile(com, run);
        }
    }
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
    std::vector<Shape> all;
    for (const Shape& shape : bench_shapes())
        if (shape.name.find(only) != std::string::npos)
            all.push_back(shape);
    if (coms.empty())
        for (std::string list = ORVIK_COM_FILES; !list.empty();) {
            size_t comma = list.find(',');
            coms.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    for (const std::string& item : coms) {
        const size_t colon = item.rfind(':');
        const std::string com = item.substr(0, colon);
        const bool only_8086 = colon != std::string::npos && item.substr(colon + 1) == "8086";
        count_exactly(com, only_8086, all);
        if (!dosbox)
            continue;
        std::printf("%s under DOSBox at 3,000 cycles/ms, %d runs each (%d for the small ones)\n",
                    com.c_str(), runs, runs_small);
        std::vector<Shape> timed;
        for (const Shape& shape : all)
            if (!shape.lowest_stack)
                timed.push_back(shape);
        std::vector<double> seconds = emulated_seconds(com, timed);
        for (size_t s = 0; s < timed.size(); ++s)
            judge(timed[s].name + " (" + std::to_string(environment_block(timed[s].env).size()) + " B)",
                  seconds[s], timed[s].most_seconds, timed[s].goal_seconds, "s a run");
    }
    return status;
}
