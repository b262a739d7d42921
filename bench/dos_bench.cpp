// What ORVIK.COM costs on the environments that are hardest for it: every
// shape of a 32,000-byte block in tests/cases.h (floods of short entries
// that begin like the report's names, near misses, everything first, one
// long value, ...), beside an empty and a typical environment.
//
//   build/tests/dos_bench [NAME.COM:8086|386 ...]     (built by ./test.sh)
//
// Without arguments it measures every ORVIK.COM the build makes, two ways:
//   - exactly, run in-process on an emulated CPU (tests/emulated_dos.h):
//     the instructions a run executes, the bytes of the environment it
//     reads before and after its first write, and for the 8086 build an
//     estimate of an 8088's time at 4.77 MHz from Intel's timing table.
//     These are the same on every run. Target: at most one read a byte of
//     the block, plus 64, before the first write. Goals, shown but not yet
//     held to: 20 ms of an 8088 on an empty environment, 22 ms on the
//     typical one, about what DOS itself spends loading and starting a .COM
//     on an XT;
//   - emulated time under DOSBox, the cross-check on a real DOS emulator:
//     a fixed 3,000 cycles a millisecond (about a slow 386), 20 runs (1,000
//     of a small environment) timed by LAUNCH.COM with the BIOS clock of the
//     emulated machine; targets: at most 0.2 s a run on every shape, 0.010 s
//     on the typical environment and 0.005 s on an empty one.
// Each run's report is checked byte for byte. Exits 1 when a target is
// missed.
#include "cases.h"
#include "dosbox.h"
#include "emulated_dos.h"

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

struct Shape {
    std::string name;
    std::vector<std::string> env;
    std::string out;
    double most_seconds;
    int runs = ::runs;
    double goal_ms = 0;   // an 8088's time, shown as a goal where there is one
};

const std::vector<std::string> typical = {
    "COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G", "PATH=C:\\DOS;C:\\BIN;C:\\CPM\\BIN",
    "TEMP=C:\\TEMP", "BLASTER=A220 I5 D1 H5 P330 T6", "USER1=C:\\CPM\\USER1",
    "USER2=D:\\WORK", "USER7=B:\\GAMES", "USER10=C:\\CPM\\TOOLS",
    "CPMPATH=C:\\CPM\\BIN;C:\\CPM\\UTIL", "DIRCMD=/O/P", "MOUSE=C:\\MOUSE",
    "NU=C:\\NU", "TZ=CET-1CEST", "SOUND=C:\\SB16", "WINDIR=C:\\WINDOWS"};

std::vector<Shape> shapes()
{
    std::vector<Shape> all = {
        {"EmptyEnvironment", {}, BANNER NOTHING_FOUND, 0.005},
        {"Typical289Bytes", typical,
         BANNER "\tUser  1 = C:\\CPM\\USER1        \tUser  2 = D:\\WORK             \n"
                "\tUser  7 = B:\\GAMES            \tUser 10 = C:\\CPM\\TOOLS        \n"
                "\nSearch path:   C:\\CPM\\BIN;C:\\CPM\\UTIL, then\n"
                "               C:\\DOS;C:\\BIN;C:\\CPM\\BIN\n\n",
         0.010}};
    for (const ReportCase& c : shape_cases)
        all.push_back({c.name, c.env, c.out, 0.2});
    for (Shape& shape : all)
        if (environment_block(shape.env).size() < 1000)
            shape.runs = runs_small;
    all[0].goal_ms = 20;
    all[1].goal_ms = 22;
    return all;
}

int status = 0;

void judge(const std::string& label, double value, double target, const char* unit)
{
    bool ok = value >= 0 && value <= target;
    if (!ok)
        status = 1;
    std::printf("  %-36s %8.4f %-8s (target <= %.3f)  %s\n", label.c_str(), value, unit, target,
                ok ? "ok" : "MISSED");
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
        std::snprintf(count, sizeof count, "%04X", unsigned(all[i].runs));
        write_file(folder / "c" / (stem + ".IN"), launch_input(true, {}, all[i].env, 'T', count));
        autoexec += "LAUNCH " + stem + " > " + stem + ".OUT\n";
    }
    autoexec += "exit\n";
    std::vector<double> seconds;
    bool finished = run_dosbox(folder, autoexec, 600, "fixed 3000");
    for (size_t i = 0; i < all.size(); ++i) {
        const fs::path stem = folder / "c" / ("T" + std::to_string(i + 1));
        const std::string ticks = slurp(stem.string() + ".TK");
        std::string reports;
        for (int run = 0; run < all[i].runs; ++run)
            reports += crlf(all[i].out);
        bool ran = finished && slurp(stem.string() + ".ST") == "0" &&
                   slurp(stem.string() + ".OUT") == reports && !ticks.empty() &&
                   ticks.find_first_not_of("0123456789") == std::string::npos;
        if (!ran)
            std::printf("  %s: the run went wrong; see %s\n", all[i].name.c_str(), stem.c_str());
        seconds.push_back(ran ? std::stod(ticks) / ticks_a_second / all[i].runs : -1);
    }
    return seconds;
}

// One build's exact figures on every shape, run in-process: instructions,
// bytes of the block read before and after the first write, and for the
// 8086 build an 8088's time; each report checked byte for byte.
void count_exactly(const std::string& com, bool only_8086, const std::vector<Shape>& all)
{
    const std::string program = slurp(com);
    std::printf("%s run in-process (%s): instructions, bytes of the block read before and after "
                "the first write%s\n",
                com.c_str(), only_8086 ? "8086" : "386", only_8086 ? ", 8088 time at 4.77 MHz" : "");
    for (const Shape& shape : all) {
        DosSetup setup;
        setup.environment = environment_block(shape.env);
        setup.only_8086 = only_8086;
        const DosRun run = run_com(program, setup);
        const size_t size = setup.environment.size();
        if (!run.fault.empty() || run.out != crlf(shape.out) || run.status != 0) {
            std::printf("  %s: the run went wrong: %s\n", shape.name.c_str(),
                        run.fault.empty() ? "another report" : run.fault.c_str());
            status = 1;
            continue;
        }
        std::printf("  %-36s %8llu instructions  %6zu + %6zu reads", shape.name.c_str(),
                    static_cast<unsigned long long>(run.instructions), run.reads_before_write,
                    run.reads_after_write);
        if (only_8086)
            std::printf("  %7.2f ms", ms_at_4_77_mhz(run.clocks_8088));
        std::printf("\n");
        const bool ok = run.reads_before_write <= size + reads_slack;
        if (!ok)
            status = 1;
        std::printf("  %-36s %8zu B       (target <= %zu)  %s\n",
                    (shape.name + ", reads before the first write").c_str(), run.reads_before_write,
                    size + reads_slack, ok ? "ok" : "MISSED");
        if (only_8086 && shape.goal_ms > 0) {
            const double ms = ms_at_4_77_mhz(run.clocks_8088);
            std::printf("  %-36s %8.2f ms      (goal <= %.0f)  %s\n",
                        (shape.name + ", 8088 at 4.77 MHz").c_str(), ms, shape.goal_ms,
                        ms <= shape.goal_ms ? "met" : "not yet");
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
    const std::vector<Shape> all = shapes();
    // The .COM files to time, each NAME.COM:8086 or NAME.COM:386: those
    // named on the command line, or every one the build makes.
    std::vector<std::string> coms(argv + 1, argv + argc);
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
        std::printf("%s under DOSBox at 3,000 cycles/ms, %d runs each (%d for the small ones)\n",
                    com.c_str(), runs, runs_small);
        std::vector<double> seconds = emulated_seconds(com, all);
        for (size_t s = 0; s < all.size(); ++s)
            judge(all[s].name + " (" + std::to_string(environment_block(all[s].env).size()) + " B)",
                  seconds[s], all[s].most_seconds, "s a run");
    }
    return status;
}
