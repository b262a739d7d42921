// What ORVIK.COM costs on the environments that are hardest for it: every
// shape of a 32,000-byte block in tests/cases.h (floods of short entries
// that begin like the report's names, near misses, everything first, one
// long value, ...), beside an empty and a typical environment.
//
//   build/tests/dos_bench [NAME.COM...]     (built by ./test.sh)
//
// Without arguments it times every ORVIK.COM the build makes. Two figures,
// both the same on every run however busy the host is:
//   - emulated time: under DOSBox at a fixed 3,000 cycles a millisecond
//     (about a slow 386), 20 runs (1,000 of a small environment) timed by
//     LAUNCH.COM with the BIOS clock of the emulated machine; targets: at
//     most 0.1 s a run on every shape, 0.015 s on the typical environment
//     and 0.005 s on an empty one;
//   - reads of the environment: the bytes of the block the 34 lookups read,
//     counted by the host stand-in for DOS (tests/dos_host.cpp); target: at
//     most one a byte, plus 400. Printing reads a value again, to find its
//     end, its LFs and its Ctrl-Zs: those reads are shown apart.
// Each run's report is checked byte for byte. Exits 1 when a target is
// missed.
#include "cases.h"
#include "dos_host.h"
#include "dosbox.h"
#include "platform.h"
#include "runtime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t reads_slack = 400;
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
         0.015}};
    for (const ReportCase& c : shape_cases)
        all.push_back({c.name, c.env, c.out, 0.1});
    for (Shape& shape : all)
        if (environment_block(shape.env).size() < 1000)
            shape.runs = runs_small;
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

// The reads of the block the 34 lookups make, and those that printing what
// they found makes, on the host stand-in.
void count_reads(const Shape& shape)
{
    const std::string block = environment_block(shape.env);
    forget_environment();
    host_disk.environment = block;
    host_disk.environment_reads = 0;
    std::vector<const char*> values;
    for (int user = 1; user <= 32; ++user)
        values.push_back(lookup(("USER" + std::to_string(user)).c_str()));
    values.push_back(lookup("CPMPATH"));
    values.push_back(lookup("PATH"));
    judge(shape.name + ", reads a byte", double(host_disk.environment_reads) / double(block.size()),
          1.0 + double(reads_slack) / double(block.size()), "");

    host_disk.environment_reads = 0;
    size_t printed = 0;
    for (const char* value : values)
        if (value) {
            print("%s", value);
            printed += std::string(value).size();
        }
    if (printed != 0)
        std::printf("  %-32s %10zu reads printing %zu bytes of values\n", "", 
                    host_disk.environment_reads, printed);
    host_disk.environment = {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (!dosbox_installed()) {
        std::printf("dos_bench: DOSBox is missing; ./test.sh installs it\n");
        return 1;
    }
    const std::vector<Shape> all = shapes();
    // The .COM files to time: those named on the command line, or every
    // one the build makes.
    std::vector<std::string> coms(argv + 1, argv + argc);
    if (coms.empty())
        for (std::string list = ORVIK_COM_FILES; !list.empty();) {
            size_t comma = list.find(',');
            coms.push_back(list.substr(0, comma));
            list = comma == std::string::npos ? "" : list.substr(comma + 1);
        }
    for (const std::string& com : coms) {
        std::printf("%s under DOSBox at 3,000 cycles/ms, %d runs each (%d for the small ones)\n",
                    com.c_str(), runs, runs_small);
        std::vector<double> seconds = emulated_seconds(com, all);
        for (size_t s = 0; s < all.size(); ++s)
            judge(all[s].name + " (" + std::to_string(environment_block(all[s].env).size()) + " B)",
                  seconds[s], all[s].most_seconds, "s a run");
    }

    std::printf("reads of the environment on the host stand-in\n");
    for (const Shape& shape : all)
        if (!shape.env.empty())
            count_reads(shape);
    return status;
}
