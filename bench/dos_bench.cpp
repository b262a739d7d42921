// What ORVIK.COM costs on a large environment: a 32,000-byte block whose
// last entries are USER1 and PATH, after 100-byte entries of other names.
//
//   build/tests/dos_bench        (built by ./test.sh)
//
// Two figures, both the same on every run however busy the host is:
//   - reads of the environment: the bytes of the block the DOS runtime
//     reads while the real report runs on it, counted by the host stand-in
//     for DOS (tests/dos_host.cpp); target: at most one a byte, plus 400;
//   - emulated time: ORVIK.COM under DOSBox at a fixed 3,000 cycles a
//     millisecond (about a slow 386), 20 runs timed by LAUNCH.COM with the
//     BIOS clock of the emulated machine; target: at most 0.1 s a run.
// An empty environment and a typical one of 289 bytes are timed too, for
// scale. Exits 1 when a target is missed.
#include "cases.h"
#include "dos_host.h"
#include "dosbox.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int report_main();   // src/report.cpp's main, renamed for this program

namespace {

constexpr size_t block_size = 32000;
constexpr size_t reads_slack = 400;
constexpr double most_seconds_a_run = 0.1;
constexpr int runs = 20;                   // as LAUNCH.COM's mode T makes them
constexpr double ticks_a_second = 1193182.0 / 65536;

const std::vector<std::string> environment =
    large_block({{}, {"USER1=C:\\CPM\\USER1", "PATH=C:\\DOS"}}, block_size);
const std::string report = "ORVIK Version 1.25  Copyright (c) 2026 the ORVIK authors\r\n\r\n"
                           "\tUser  1 = C:\\CPM\\USER1        \r\n"
                           "Search path is C:\\DOS\r\n";

const std::string block = environment_block(environment);
const std::vector<std::string> typical = {
    "COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G", "PATH=C:\\DOS;C:\\BIN;C:\\CPM\\BIN",
    "TEMP=C:\\TEMP", "BLASTER=A220 I5 D1 H5 P330 T6", "USER1=C:\\CPM\\USER1",
    "USER2=D:\\WORK", "USER7=B:\\GAMES", "USER10=C:\\CPM\\TOOLS",
    "CPMPATH=C:\\CPM\\BIN;C:\\CPM\\UTIL", "DIRCMD=/O/P", "MOUSE=C:\\MOUSE",
    "NU=C:\\NU", "TZ=CET-1CEST", "SOUND=C:\\SB16", "WINDIR=C:\\WINDOWS"};
int status = 0;

void judge(const char* label, double value, double target, const char* unit)
{
    bool ok = value <= target;
    if (!ok)
        status = 1;
    std::printf("  %-40s %10.3f %-9s (target <= %.3f)  %s\n", label, value, unit, target,
                ok ? "ok" : "MISSED");
}

// Seconds a run of ORVIK.COM takes on the emulated machine, for each
// environment in one DOSBox start; a negative figure when a run went wrong.
std::vector<double> emulated_seconds(const std::vector<std::vector<std::string>>& environments)
{
    const fs::path folder = fs::path(DOSBOX_FOLDER) / "bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "c");
    fs::copy_file(ORVIK_COM, folder / "c" / "ORVIK.COM");
    fs::copy_file(LAUNCH_COM, folder / "c" / "LAUNCH.COM");
    std::string autoexec = "mount c \"" + (folder / "c").string() + "\"\nc:\n";
    for (size_t i = 0; i < environments.size(); ++i) {
        const std::string stem = "T" + std::to_string(i + 1);
        write_file(folder / "c" / (stem + ".IN"), launch_input(true, {}, environments[i], 'T'));
        autoexec += "LAUNCH " + stem + " > " + stem + ".OUT\n";
    }
    autoexec += "exit\n";
    std::vector<double> seconds;
    bool finished = run_dosbox(folder, autoexec, 300, "fixed 3000");
    for (size_t i = 0; i < environments.size(); ++i) {
        const fs::path stem = folder / "c" / ("T" + std::to_string(i + 1));
        const std::string ticks = slurp(stem.string() + ".TK");
        bool ran = finished && slurp(stem.string() + ".ST") == "0" &&
                   ticks.find_first_not_of("0123456789") == std::string::npos && !ticks.empty();
        seconds.push_back(ran ? std::stod(ticks) / ticks_a_second / runs : -1);
    }
    std::string reports;
    for (int i = 0; i < runs; ++i)
        reports += report;
    const fs::path out = folder / "c" / ("T" + std::to_string(environments.size()) + ".OUT");
    if (slurp(out) != reports) {
        std::printf("ORVIK.COM did not write the expected report; see %s\n", out.c_str());
        seconds.back() = -1;
    }
    return seconds;
}

// The real report ends the process; the host's exit runs this.
void count_reads_at_exit()
{
    std::printf("environment block of %zu bytes, USER1 and PATH last\n", block.size());
    judge("reads of the environment, per byte",
          double(host_disk.environment_reads) / double(block.size()),
          1.0 + double(reads_slack) / double(block.size()), "");
    std::printf("  (%zu reads of %zu bytes)\n", host_disk.environment_reads, block.size());
    std::fflush(stdout);
    std::_Exit(status);
}

}  // namespace

int main()
{
    if (!dosbox_installed()) {
        std::printf("dos_bench: DOSBox is missing; ./test.sh installs it\n");
        return 1;
    }
    std::vector<double> seconds = emulated_seconds({{}, typical, environment});
    std::printf("ORVIK.COM under DOSBox at 3,000 cycles/ms, %d runs each\n", runs);
    std::printf("  %-40s %10.3f s a run\n", "empty environment", seconds[0]);
    std::printf("  %-40s %10.3f s a run\n", "typical environment of 289 bytes", seconds[1]);
    judge("32,000-byte environment", seconds[2], most_seconds_a_run, "s a run");
    if (seconds[0] < 0 || seconds[1] < 0 || seconds[2] < 0) {
        std::printf("a run under DOSBox went wrong; see %s/bench\n", DOSBOX_FOLDER);
        status = 1;
    }

    host_disk.environment = block;
    std::atexit(count_reads_at_exit);
    report_main();
}
