// Running DOS programs under DOSBox, headless, for the tests: one start runs
// a whole autoexec, and the files it leaves behind tell what ran.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
