// Runs ORVIK.COM under DOSBox, a real DOS, and compares every file it writes
// byte for byte. One DOSBox start serves all cases: each case's output goes
// to a file of its own in the folder mounted as drive C:.
//
// Exact environments come from LAUNCH.COM (see dos/launch.cpp), which builds
// the environment block itself, records the exit code and can imitate DOS
// kernels where DOSBox is lenient; a few runs start straight from
// COMMAND.COM, as a user would, and two write to full floppy images.
#include "bench_shapes.h"
#include "cases.h"
#include "com_memory.h"
#include "cost_bound.h"
#include "dosbox.h"
#include "first_difference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

namespace {

// From the command line: dosbox_test NAME.COM FOLDER runs NAME.COM as
// ORVIK.COM, with DOSBox's drive C: and log in FOLDER.
fs::path orvik_com;
fs::path dosbox_folder;
fs::path drive_c;

std::string hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xffff);
    return text;
}

std::string case_stem(size_t index)
{
    std::string number = std::to_string(index + 1);
    return "C" + std::string(number.size() < 2 ? 1 : 0, '0') + number;
}

// Runs under the rules of DOS kernels that DOSBox does not follow, imitated
// by the launcher's modes. called: the INT 21h functions ORVIK called, in
// order, or nullptr where they are not recorded.
struct RuleCase {
    const char* stem;
    char mode;
    // Mode 'S': the child's SP, this many bytes past the lowest that gives
    // the report with this environment (the map and com_sizes.h say where).
    int beyond_lowest;
    std::vector<std::string> env;
    std::string out;
    std::string err;
    const char* status;
    const char* called;
};

const RuleCase rule_cases[] = {
    // DOS 1: one line through function 09h, then INT 20h; nothing it refuses.
    {"R1", '1', 0, {"USER1=A:", "PATH=C:\\"}, "ORVIK needs DOS 2.0 or later.\r\n", "", "0",
     "\x30\x09"},
    // A Ctrl-Z in a value, to the console: the rest of the report still shows.
    // ORVIK asks once what handle 1 is, when it meets the Ctrl-Z; the report
    // goes out in one write.
    {"R2", 'Z', 0, {"USER1=A\x1a" "B", "USER2=C:", "PATH=C:\\"},
     BANNER_CRLF "\tUser  1 = AB                 \tUser  2 = C:                  \r\n"
     "\r\nSearch path is C:\\\r\n",
     "", "0", "\x30\x44\x40\x4c"},
    // Less than 64 KiB free: DOS starts a .COM with SP at the top of what it
    // got. The lowest SP for an empty environment gives the report; two
    // bytes below the lowest for a block, the block is not copied: ORVIK
    // says so and writes nothing else.
    {"R3", 'S', 0, {}, BANNER_CRLF NOTHING_FOUND_CRLF, "", "0", nullptr},
    {"R4", 'S', -2, {"PATH=" + std::string(8000, 'p')}, "", "ORVIK: not enough memory\r\n",
     "1", nullptr},
    // Control bytes in values, to the console: an LF is a line end, a CR goes
    // out as it is, a Ctrl-Z is left out.
    {"R5", 'Z', 0, {"USER1=a\nb", "USER2=c\rd\x1a" "e%s", "PATH=\n"},
     BANNER_CRLF "\tUser  1 = a\r\nb                 \tUser  2 = c\rde%s             \r\n"
     "\r\nSearch path is \r\n\r\n",
     "", "0", nullptr},
};

// Run from a program that keeps most of memory: LAUNCH.COM leaves ORVIK a
// block of the given paragraphs, SP left as DOSBox sets it (FFFEh whatever
// the block), and keeps a block of its own right above it, filled with a
// pattern. A typical environment, and blocks of 3,000 and 32,000 bytes,
// each in the least block that gives the report (DOSBox's way, from the
// map and com_sizes.h), one paragraph less, and the least with the output
// buffer at its largest.
struct BlockCase {
    unsigned paragraphs;
    std::vector<std::string> env;
    std::string report;
};

std::string path_report(const std::string& value)
{
    return BANNER_CRLF "No user number mapping defined.\r\n\r\nSearch path is " + value + "\r\n";
}

// A PATH whose block is size bytes: its entry, the NUL after it, and one
// more.
std::string path_of_block(size_t size)
{
    return std::string(size - sizeof "PATH=" - 1, 'p');
}

std::vector<BlockCase> block_cases(const ComMap& map)
{
    std::vector<BlockCase> shapes = {{0, typical_environment, crlf(bench_shapes()[1].out)}};
    for (size_t size : {3000, 32000})
        shapes.push_back({0, {"PATH=" + path_of_block(size)}, path_report(path_of_block(size))});
    std::vector<BlockCase> cases;
    for (BlockCase c : shapes) {
        const unsigned least = lowest_paragraphs(map, environment_block(c.env).size(), true);
        for (unsigned paragraphs : {least - 1, least, least + (most_buffered - least_buffered) / 16}) {
            c.paragraphs = paragraphs;
            cases.push_back(c);
        }
    }
    return cases;
}

std::string block_stem(size_t index)
{
    return "B" + std::string(index < 9 ? "0" : "") + std::to_string(index + 1);
}

// A full floppy: each image keeps exactly one free cluster (1 KiB), since
// DOSBox 0.74 writes into the root directory of an image with none. A
// PATH of 1,000 bytes makes a report that does not fit: the first 1 KiB of
// it is kept. And a PATH whose report fills the cluster to the byte.
constexpr size_t floppy_room = 1024;

struct FloppyCase {
    const char* stem;
    char drive;
    size_t path_length;
    std::string out;
    std::string err;
    const char* status;
};

const size_t path_to_fill = floppy_room - path_report("").size();
const FloppyCase floppy_cases[] = {
    {"F1", 'A', 1000, path_report(std::string(1000, 'x')).substr(0, floppy_room), "ORVIK: write error\r\n", "1"},
    {"F2", 'B', path_to_fill, path_report(std::string(path_to_fill, 'x')), "", "0"},
};

fs::path floppy(const FloppyCase& c)
{
    return dosbox_folder / (std::string(c.stem) + ".IMG");
}

bool run(const std::string& command)
{
    return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command).c_str()) == 0;
}

class DosBox : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        map = com_map_of(orvik_com.string());
        map_read = missing_from(map).empty();
        fs::remove_all(dosbox_folder);
        fs::create_directories(drive_c);
        fs::copy_file(orvik_com, drive_c / "ORVIK.COM");
        fs::copy_file(LAUNCH_COM, drive_c / "LAUNCH.COM");

        std::string autoexec = "mount c \"" + drive_c.string() + "\"\nc:\n";
        // Straight from COMMAND.COM first, while the environment is DOSBox's
        // own (PATH=Z:\ and COMSPEC), then with names set at the prompt.
        autoexec += "ORVIK > D1.OUT\n"
                    "IF ERRORLEVEL 1 ECHO bad > D1.BAD\n"
                    "SET USER10=ten\n"
                    "SET user1=one\n"
                    "SET CPMPATH=A:\\;B:\\\n"
                    "ORVIK extra arguments > D2.OUT\n"
                    "IF ERRORLEVEL 1 ECHO bad > D2.BAD\n";
        for (size_t i = 0; i < report_cases.size(); ++i) {
            const ReportCase& c = report_cases[i];
            write_file(drive_c / (case_stem(i) + ".IN"), launch_input(true, c.args, c.env));
            autoexec += "LAUNCH " + case_stem(i) + " > " + case_stem(i) + ".OUT\n";
        }
        write_file(drive_c / "W1.IN", launch_input(false, {}, {"USER1=A:", "PATH=C:\\"}));
        autoexec += "LAUNCH W1 > W1.OUT\n";
        // One byte more than a DOS environment can hold.
        write_file(drive_c / "X1.IN", launch_input(true, {}, {"PATH=" + std::string(32762, 'x')}));
        autoexec += "LAUNCH X1 > X1.OUT\n"
                    "IF ERRORLEVEL 2 ECHO 2 > X1.LV\n";

        floppies_made = true;
        for (const FloppyCase& c : floppy_cases) {
            const std::string image = floppy(c).string();
            floppies_made = floppies_made &&
                            run("mkfs.fat -C '" + image + "' 360 >/dev/null && "
                                "free=$(mdir -i '" + image + "' :: | sed -n 's/ bytes free//p' | tr -d ' ') && "
                                "head -c $((free - " + std::to_string(floppy_room) + ")) /dev/zero > '" + image + ".fill' && "
                                "mcopy -i '" + image + "' '" + image + ".fill' ::FILL.DAT");
            write_file(drive_c / (std::string(c.stem) + ".IN"),
                       launch_input(true, {}, {"PATH=" + std::string(c.path_length, 'x')}));
            autoexec += std::string("imgmount ") + c.drive + " \"" + image + "\" -t floppy\n" +
                        "LAUNCH " + c.stem + " > " + c.drive + ":\\" + c.stem + ".OUT\n";
        }

        // Last, since a fault here may hang DOS: the timeout bounds it.
        const std::vector<BlockCase> blocks = block_cases(map);
        for (size_t i = 0; i < blocks.size(); ++i) {
            write_file(drive_c / (block_stem(i) + ".IN"),
                       launch_input(true, {}, blocks[i].env, 'M', hex4(blocks[i].paragraphs).c_str()));
            autoexec += "LAUNCH " + block_stem(i) + " > " + block_stem(i) + ".OUT\n";
        }
        for (const RuleCase& c : rule_cases) {
            const unsigned sp =
                c.mode == 'S' ? unsigned(int(lowest_sp(map, environment_block(c.env).size())) + c.beyond_lowest) : 0;
            write_file(drive_c / (std::string(c.stem) + ".IN"),
                       launch_input(true, {}, c.env, c.mode, hex4(sp).c_str()));
            autoexec += std::string("LAUNCH ") + c.stem + " > " + c.stem + ".OUT\n";
        }
        autoexec += "exit\n";
        started = dosbox_installed();
        if (started)
            finished = run_dosbox(dosbox_folder, autoexec);
        for (const FloppyCase& c : floppy_cases)
            run("mcopy -n -i '" + floppy(c).string() + "' ::" + c.stem + ".OUT '" +
                (drive_c / (std::string(c.stem) + ".OUT")).string() + "'");
    }

    void SetUp() override
    {
        ASSERT_TRUE(started) << "DOSBox is missing; ./test.sh installs it.";
        ASSERT_TRUE(map_read) << orvik_com << ": " << missing_from(map);
        // A case that crashes DOSBox or hangs it until the timeout fails here;
        // the cases that ran before it are still checked.
        EXPECT_TRUE(finished) << "DOSBox crashed or hung; see " << (dosbox_folder / "dosbox.log");
    }

    static bool started;
    static bool finished;
    static bool floppies_made;
    static ComMap map;
    static bool map_read;
};

bool DosBox::started = false;
bool DosBox::finished = false;
bool DosBox::floppies_made = false;
ComMap DosBox::map;
bool DosBox::map_read = false;

// What one run through LAUNCH.COM left behind: its standard output, its
// standard error and its exit code.
void expect_launched(const std::string& stem, const std::string& out, const std::string& err,
                     const std::string& status)
{
    EXPECT_EQ(first_difference(slurp(drive_c / (stem + ".OUT")), out), "") << stem << ".OUT";
    EXPECT_EQ(first_difference(slurp(drive_c / (stem + ".ERR")), err), "") << stem << ".ERR";
    EXPECT_EQ(slurp(drive_c / (stem + ".ST")), status);
}

TEST_F(DosBox, ReportCasesThroughTheLauncher)
{
    for (size_t i = 0; i < report_cases.size(); ++i) {
        const ReportCase& c = report_cases[i];
        SCOPED_TRACE(std::string(c.name) + " (" + case_stem(i) + ")");
        expect_launched(case_stem(i), crlf(c.out), crlf(c.err), std::to_string(c.status));
    }
}

TEST_F(DosBox, ClosedStandardOutputIsAWriteError)
{
    expect_launched("W1", "", "ORVIK: write error\r\n", "1");
}

TEST_F(DosBox, LauncherRefusesABlockDosCannotHold)
{
    EXPECT_EQ(slurp(drive_c / "X1.OUT"), "LAUNCH: cannot carry the environment of X1.IN\r\n");
    EXPECT_EQ(slurp(drive_c / "X1.LV"), "2\r\n");
    EXPECT_FALSE(fs::exists(drive_c / "X1.ST")) << "ORVIK ran on a cut block";
}

TEST_F(DosBox, FullFloppy)
{
    ASSERT_TRUE(floppies_made) << "mkfs.fat and mtools are needed; ./test.sh installs them";
    for (const FloppyCase& c : floppy_cases) {
        SCOPED_TRACE(c.stem);
        expect_launched(c.stem, c.out, c.err, c.status);
    }
}

TEST_F(DosBox, RulesDosBoxDoesNotFollow)
{
    for (const RuleCase& c : rule_cases) {
        SCOPED_TRACE(c.stem);
        expect_launched(c.stem, c.out, c.err, c.status);
        if (c.called) {
            EXPECT_EQ(slurp(drive_c / (std::string(c.stem) + ".FN")), c.called);
        }
    }
}

// Each run gets the block asked for and ends, with the report, or where
// the block is smaller than the least the linker's map and the program's
// sizes allow (com_memory.h), with the memory message. The block above is
// as it was but for the two words DOSBox itself writes there when it loads
// a .COM, whatever the program: AX at FFFCh of ORVIK's segment and the 0
// word at FFFEh.
TEST_F(DosBox, KeepsToASmallBlock)
{
    const std::vector<BlockCase> blocks = block_cases(map);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockCase& c = blocks[i];
        SCOPED_TRACE(block_stem(i) + ", " + hex4(c.paragraphs) + "h paragraphs, a " +
                     std::to_string(environment_block(c.env).size()) + "-byte environment");
        const std::string memory = slurp(drive_c / (block_stem(i) + ".MEM"));
        std::printf("%s: %s\n", block_stem(i).c_str(), memory.c_str());
        std::istringstream line(memory);
        unsigned paragraphs = 0;
        char above = 0;
        int changed = -1;
        ASSERT_TRUE(line >> std::hex >> paragraphs >> above >> std::dec >> changed) << memory;
        EXPECT_EQ(above, '=') << "the launcher's block is not right above ORVIK's";
        EXPECT_EQ(paragraphs, c.paragraphs);
        for (unsigned offset; line >> std::hex >> offset;)
            EXPECT_TRUE(offset == 0xfffc || offset == 0xfffe) << "ORVIK wrote past its block, at " << offset;
        EXPECT_LE(changed, 2);
        if (paragraphs >= lowest_paragraphs(map, environment_block(c.env).size(), true))
            expect_launched(block_stem(i), c.report, "", "0");
        else
            expect_launched(block_stem(i), "", "ORVIK: not enough memory\r\n", "1");
    }
}

// DOS's work for a write, as DOSBox at 3,000 cycles/ms spends it, within
// the term the cost bound takes for it (cost_bound.h), a BIOS tick allowed
// over the writes timed: from one byte to a write of the largest buffer.
// The term is held from above too, so that a loosened one fails here.
TEST(DosBoxWrites, CostNoMoreThanTheBoundsTerm)
{
    ASSERT_TRUE(dosbox_installed()) << "DOSBox is missing; ./test.sh installs it.";
    const std::vector<unsigned> sizes = {1, 64, least_buffered, 1024, most_buffered};
    const std::vector<double> timed = time_writes_under_dosbox(dosbox_folder / "writes", LAUNCH_COM, sizes, 600);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const unsigned size = sizes[i];
        const double cycles = timed[i];
        std::printf("a write of %u bytes: at least %.1f cycles; the term %llu\n", size, cycles,
                    static_cast<unsigned long long>(write_steps(size)));
        EXPECT_GE(cycles, 0) << "a write of " << size << " bytes: no ticks";
        EXPECT_LE(cycles, double(write_steps(size))) << "a write of " << size << " bytes, against write_steps()";
        // And no looser than needs be, so that the bound follows what a
        // write costs: the term of a linear rise and a flat top lies above
        // DOSBox's bend near 1 KiB by half at most.
        EXPECT_LE(double(write_steps(size)), 1.6 * cycles + double(write_base_steps))
            << "a write of " << size << " bytes: write_steps() is far above what DOSBox spends";
    }
}

TEST_F(DosBox, StartedFromTheDosPrompt)
{
    EXPECT_EQ(slurp(drive_c / "D1.OUT"),
              BANNER_CRLF
              "No user number mapping defined.\r\n"
              "\r\nSearch path is Z:\\\r\n");
    // SET upper-cases "user1"; the second PATH component is DOSBox's own.
    EXPECT_EQ(slurp(drive_c / "D2.OUT"),
              BANNER_CRLF
              "\tUser  1 = one                 \tUser 10 = ten                 \r\n"
              "\r\nSearch path:   A:\\;B:\\, then\r\n"
              "               Z:\\\r\n"
              "\r\n");
    // DOS creates the redirection file even when the IF is false: it must be empty.
    EXPECT_EQ(slurp(drive_c / "D1.BAD"), "");
    EXPECT_EQ(slurp(drive_c / "D2.BAD"), "");
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: dosbox_test NAME.COM FOLDER\n");
        return 2;
    }
    orvik_com = argv[1];
    dosbox_folder = argv[2];
    drive_c = dosbox_folder / "c";
    return RUN_ALL_TESTS();
}
