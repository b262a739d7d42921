// Running DOS programs under DOSBox, headless, for the tests: one start runs
// a whole autoexec, and the files it leaves behind tell what ran.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "(no file " + path.filename().string() + ")";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Text as DOS writes it: each line end as CR LF.
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline bool dosbox_installed()
{
    return std::system("command -v dosbox >/dev/null") == 0;
}

// No sound, no serial ports, nothing that waits for a device. The CPU runs
// as fast as the host allows, unless a run asks for a fixed speed.
constexpr char config_cpu[] = R"([sdl]
output=surface
[cpu]
core=normal
cycles=)";
constexpr char config_rest[] = R"(
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[autoexec]
)";

// Runs DOSBox in folder (its config, its HOME and its log go there) with
// these autoexec lines, which should end with "exit". DOSBox itself exits 0
// whatever its programs did, so true means only that it neither crashed nor
// hung past the timeout. cycles is DOSBox's own setting ("fixed 3000": about
// a slow 386).
inline bool run_dosbox(const fs::path& folder, const std::string& autoexec, int timeout = 120,
                       const std::string& cycles = "max")
{
    fs::create_directories(folder / "home");
    write_file(folder / "dosbox.conf", config_cpu + cycles + config_rest + autoexec);
    const std::string command = "cd '" + folder.string() + "' && HOME='" + folder.string() +
                                "/home' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
                                std::to_string(timeout) +
                                " dosbox -conf dosbox.conf >dosbox.log 2>&1";
    return std::system(command.c_str()) == 0;
}

// DOS's work for a write under DOSBox, timed by LAUNCH.COM's mode 'W': the
// writes of each size, enough that the BIOS clock's tick (a measured
// interval of n ticks reads n or n + 1) is a small part of a few cycles a
// write, for the small ones too.
inline unsigned writes_timed(unsigned size)
{
    return size <= 64 ? 0x10000 : 0x4000;
}

// LAUNCH.COM's input for them, standard output passed on.
inline std::string write_timing_input(unsigned size)
{
    char bytes[5], sixteens[5];
    std::snprintf(bytes, sizeof bytes, "%04X", size);
    std::snprintf(sixteens, sizeof sixteens, "%04X", writes_timed(size) / 16);
    std::string in = std::string("1W") + bytes + " " + sixteens;
    return in + '\0' + "PATH=x" + '\0' + '\0';
}

constexpr double ticks_a_second = 1193182.0 / 65536;
constexpr double cycles_a_second = 3000000;   // DOSBox's "fixed 3000"

// The cycles a write took, from the ticks LAUNCH.COM read, less the one
// tick the clock may have added: the least it can have been, which is what
// a term must not fall below, so that no check fails by the clock's
// resolution; -1 where the ticks are not a count.
inline double cycles_a_write(const std::string& ticks, unsigned size)
{
    if (ticks.empty() || ticks.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const double counted = std::stod(ticks);
    return (counted > 0 ? counted - 1 : 0) / ticks_a_second * cycles_a_second / writes_timed(size);
}

// Times DOS's writes of each size under DOSBox at 3,000 cycles/ms, in one
// start, with LAUNCH.COM in folder's drive C: the cycles each write took at
// the least (cycles_a_write), or -1 where DOSBox did not finish or gave no
// count.
inline std::vector<double> time_writes_under_dosbox(const fs::path& folder, const fs::path& launch_com,
                                                    const std::vector<unsigned>& sizes, int timeout)
{
    fs::remove_all(folder);
    fs::create_directories(folder / "c");
    fs::copy_file(launch_com, folder / "c" / "LAUNCH.COM");
    std::string autoexec = "mount c \"" + (folder / "c").string() + "\"\nc:\n";
    for (unsigned size : sizes) {
        write_file(folder / "c" / ("W" + std::to_string(size) + ".IN"), write_timing_input(size));
        autoexec += "LAUNCH W" + std::to_string(size) + " > NUL\n";
    }
    const bool finished = run_dosbox(folder, autoexec + "exit\n", timeout, "fixed 3000");
    std::vector<double> cycles;
    for (unsigned size : sizes)
        cycles.push_back(finished ? cycles_a_write(slurp(folder / "c" / ("W" + std::to_string(size) + ".TK")), size)
                                  : -1);
    return cycles;
}
