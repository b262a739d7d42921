// The DOS layer's runtime built for the host: its formatter against the
// host's snprintf, its environment scan and lookup against a reference scan,
// and its text-mode output against disks that fill up or fail.
#include "cases.h"
#include "dos_host.h"
#include "runtime.h"
#include "platform.h"
#include "reference_scan.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The rows' formats are data, as in printf's own tests.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

constexpr char canary = '\x7e';

// Formats with format_into and with snprintf into canary-filled buffers of
// the given size; both must write the same bytes and leave the rest alone.
template <class... Args>
void expect_like_snprintf(size_t size, const char* format, Args... args)
{
    char ours[96], host[96];
    std::memset(ours, canary, sizeof ours);
    std::memset(host, canary, sizeof host);
    format_into(ours, size, format, args...);
    std::snprintf(host, size, format, args...);
    EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host))
        << "format \"" << format << "\", size " << size;
}

TEST(Formatter, NumbersMatchSnprintf)
{
    const char* formats[] = {"%d", "%2d", "%-2d", "%5d", "%-5d", "%0d", "User %2d =", "[%12d]", "%-12d|"};
    const int numbers[] = {0, 1, 9, 10, 32, 99, 100, -1, -42, 123456789, INT_MAX, INT_MIN};
    for (const char* format : formats)
        for (int n : numbers)
            expect_like_snprintf(96, format, n);
}

TEST(Formatter, StringsMatchSnprintf)
{
    const char* formats[] = {"%s", "%-20s", "%20s", "%1s", "%-1s", "<%s>", "%s%s"};
    const char* texts[] = {"", "A:", "12345678901234567890", "123456789012345678901",
                           "%d%s%n", "\t\x01\xff", "C:\\A\\VERY\\LONG\\DIRECTORY\\NAME"};
    for (const char* format : formats)
        for (const char* text : texts)
            expect_like_snprintf(96, format, text, "tail");
}

TEST(Formatter, MixedConversionsAndPlainText)
{
    expect_like_snprintf(96, "\tUser %2d = %-20s", 7, "B:\\GAMES");
    expect_like_snprintf(96, "%s Version %s  (c)\n\n", "ORVIK", "1.25");
    expect_like_snprintf(96, "USER%d", 32);
    expect_like_snprintf(96, "100%% sure %d", 5);
    expect_like_snprintf(96, "no conversion at all");
    expect_like_snprintf(96, "");
}

TEST(Formatter, CutsToTheBufferAndAlwaysTerminates)
{
    for (size_t size : {1, 2, 5, 6, 7, 10})
        expect_like_snprintf(size, "USER%d=%-8s|", 32, "abc");
}

TEST(Formatter, SizeZeroWritesNothing)
{
    char buf[4] = {canary, canary, canary, canary};
    format_into(buf, 0, "%s", "text");
    EXPECT_EQ(std::string(buf, 4), std::string(4, canary));
}

struct ScanCase {
    const char* name;
    std::string block;   // entries, each ended by a NUL, then one more NUL
    const char* lookup;
};

const ScanCase scan_cases[] = {
    {"EmptyBlock", std::string("\0", 1), "PATH"},
    {"Found", std::string("A=1\0PATH=x\0\0", 12), "PATH"},
    {"EmptyValue", std::string("PATH=\0\0", 7), "PATH"},
    {"FirstDuplicateWins", std::string("P=1\0P=2\0\0", 9), "P"},
    {"LongerNameIsNoMatch", std::string("USER10=x\0USER1=y\0\0", 18), "USER1"},
    {"EndingInsideNameIsNoMatch", std::string("USER1X=x\0\0", 10), "USER1"},
    {"CaseCounts", std::string("path=x\0\0", 8), "PATH"},
    {"SuffixIsNoMatch", std::string("CPMPATH=x\0\0", 11), "PATH"},
    {"EntryWithoutEquals", std::string("PATH\0PATH=y\0\0", 13), "PATH"},
    {"EntryShorterThanName", std::string("PA\0\0", 4), "PATH"},
    {"BlankBeforeEquals", std::string("PATH =x\0\0", 9), "PATH"},
    {"LeadingEquals", std::string("=PATH=x\0PATH=y\0\0", 16), "PATH"},
    {"ValueHoldsEquals", std::string("PATH==a=b\0\0", 11), "PATH"},
    {"EightBitBytes", std::string("\xe5=1\0\xe5\xff=2\0\0", 10), "\xe5\xff"},
    {"DosTrailerIsNotAnEntry", std::string("A=1\0\0\1\0C:\\ORVIK.COM\0", 21), "C:\\ORVIK.COM"},
    // Names that come back, and near misses between two of the same name:
    // the first entry of each still wins.
    {"NamesComingBack", std::string("USER1=a\0PATH=p\0USER1=b\0PATH=q\0PATH=r\0USER2=c\0\0", 46),
     "USER2"},
    {"NearMissBetweenTwins", std::string("USER33=x\0USER3=y\0USER33=z\0USER3=w\0\0", 35), "USER3"},
};

class Scan : public testing::TestWithParam<ScanCase> {};

TEST_P(Scan, MatchesTheReferenceScan)
{
    const ScanCase& c = GetParam();
    EXPECT_EQ(find_entry(c.block.data(), c.lookup), reference_value(c.block, c.lookup));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scan, testing::ValuesIn(scan_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// lookup() answers from one pass over the block: for each name the report
// asks for, and for one other, it must agree with the reference scan.
void expect_lookups_like_the_reference(const std::string& block, const std::string& other)
{
    forget_environment();
    host_disk.environment = block;
    const std::string& placed = host_disk.environment;
    std::vector<std::string> names;
    for (int user = 1; user <= 32; ++user)
        names.push_back("USER" + std::to_string(user));
    names.insert(names.end(), {"CPMPATH", "PATH", other});
    for (const std::string& name : names)
        EXPECT_EQ(lookup(name.c_str()), reference_value(placed, name)) << name;
}

TEST_P(Scan, LookupAgreesWithTheReferenceScan)
{
    expect_lookups_like_the_reference(GetParam().block, GetParam().lookup);
}

// The report's own environments, the largest blocks DOS holds among them.
TEST(Lookup, AgreesWithTheReferenceScanOnEveryReportCase)
{
    for (const ReportCase& c : report_cases) {
        SCOPED_TRACE(c.name);
        expect_lookups_like_the_reference(environment_block(c.env), "F0001");
    }
}

// The most a DOS environment holds, 32,768 bytes, read to its last byte: the
// value of its last entry ends right before the NUL that ends the block.
TEST(Lookup, ReadsAFullDosBlockToItsLastByte)
{
    std::vector<std::string> entries = large_block({{"USER1=first"}, {"USER32=last"}}, 32767);
    entries.back() += "x";
    const std::string block = environment_block(entries);
    ASSERT_EQ(block.size(), 32768u);
    ASSERT_EQ(block.compare(block.size() - 7, 7, std::string("lastx\0\0", 7)), 0);
    expect_lookups_like_the_reference(block, "F0001");
    EXPECT_STREQ(lookup("USER32"), "lastx");
}

TEST(Lookup, InAnEmptyBlockFindsNothing)
{
    forget_environment();
    host_disk.environment = std::string(1, '\0');
    EXPECT_EQ(lookup("PATH"), nullptr);
    EXPECT_EQ(lookup("OTHER"), nullptr);
}

// The output state lasts for the whole run, as on DOS, so each case runs
// in a process of its own. Every case prints "a\n\nb\t", its value, "\n" and
// a line of 300 x's.
// Handle 1 as INT 21h 4400h describes it.
constexpr int file = 0;
constexpr int cooked_console = 0x80d3;   // a character device, bit 5 (raw) clear
constexpr int raw_console = 0x80f3;

// What takes the writes to handle 1.
enum class Disk {
    Endless,
    WritesWhatFits,    // of a write that does not fit, what fits (FreeDOS)
    WholeWritesOnly,   // of a write that does not fit, nothing (MS-DOS 2.00 and 4.00)
    Broken,            // every write fails with an error
};

struct OutputCase {
    const char* name;
    Disk disk;
    long room;
    std::string handle1;
    std::string handle2;
    int status;
    const char* writes;   // the sizes asked of each write to handle 1
    int device_info = file;
    std::string value = "c";
    int device_queries = 0;
    size_t free_memory = 4096;   // the free memory for the buffer: more than these reports take
};

const std::string long_line = std::string(300, 'x') + "\n";
const std::string long_line_crlf = std::string(300, 'x') + "\r\n";
const std::string report = "a\r\n\r\nb\tc\r\n" + std::string(300, 'x') + "\r\n";   // 312 bytes

const OutputCase output_cases[] = {
    // The whole text in one write, each LF as CR LF.
    {"LineEndsBecomeCrLf", Disk::Endless, 0, report, "", 0, "312 "},
    // More than the buffer holds goes out in more writes, each once the
    // buffer is half full and more is to be put: with 256 bytes of free
    // memory, 128 bytes or more at a time, whole CR LFs included.
    {"LongTextInFewWrites", Disk::Endless, 0,
     "a\r\n\r\nb\t" + repeat("y\r\n", 60) + "\r\n" + std::string(300, 'x') + "\r\n", "", 0,
     "187 129 128 47 ", file, repeat("y\n", 60), 0, 256},
    // A disk that fills up keeps every byte of the report that fits, on
    // either kind of kernel: the rest is tried in halves down to one byte.
    {"DiskExactlyBigEnough", Disk::WholeWritesOnly, 312, report, "", 0, "312 "},
    {"DiskFullAfterSomeBytes", Disk::WritesWhatFits, 100, report.substr(0, 100),
     "ORVIK: write error\r\n", 1, "312 156 78 39 19 9 4 2 1 "},
    {"DiskFullAfterSomeBytesWholeWrites", Disk::WholeWritesOnly, 100, report.substr(0, 100),
     "ORVIK: write error\r\n", 1, "312 156 78 78 39 19 19 9 4 2 2 1 1 "},
    {"DiskFullInTheLastByte", Disk::WritesWhatFits, 311, report.substr(0, 311),
     "ORVIK: write error\r\n", 1, "312 1 "},
    {"DiskFullInTheLastByteWholeWrites", Disk::WholeWritesOnly, 311, report.substr(0, 311),
     "ORVIK: write error\r\n", 1, "312 156 156 78 78 39 39 19 19 1 "},
    {"DiskFullFromTheStart", Disk::WholeWritesOnly, 0, "", "ORVIK: write error\r\n", 1,
     "312 156 78 39 19 9 4 2 1 "},
    // An error from DOS stops the output at once.
    {"WriteFails", Disk::Broken, 0, "", "ORVIK: write error\r\n", 1, "312 "},
    // A cooked console would stop at a Ctrl-Z and never show it, so it gets
    // none; a raw one and a file take it like any byte.
    {"ConsoleGetsNoCtrlZ", Disk::Endless, 0, "a\r\n\r\nb\tcd\r\n" + long_line_crlf, "", 0, "313 ",
     cooked_console, "c\x1a" "d", 1},
    {"ConsoleGetsNoCtrlZAtAll", Disk::Endless, 0, "a\r\n\r\nb\t\r\n" + long_line_crlf, "", 0,
     "311 ", cooked_console, "\x1a\x1a", 1},
    {"RawConsoleGetsCtrlZ", Disk::Endless, 0, "a\r\n\r\nb\tc\x1a" "d\r\n" + long_line_crlf, "", 0,
     "314 ", raw_console, "c\x1a" "d", 1},
    {"FileGetsCtrlZ", Disk::Endless, 0, "a\r\n\r\nb\t\x1a\r\n" + long_line_crlf, "", 0, "312 ",
     file, "\x1a", 1},
};

class Output : public testing::TestWithParam<OutputCase> {};

TEST_P(Output, WritesCrLfInChunksAndReportsFailureOnce)
{
    const OutputCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        host_disk.room = c.disk == Disk::Endless || c.disk == Disk::Broken ? -1 : c.room;
        host_disk.whole_writes = c.disk == Disk::WholeWritesOnly;
        host_disk.broken = c.disk == Disk::Broken;
        host_disk.device_info = c.device_info;
        host_disk.free_size = c.free_memory;
        print("a\n\nb\t%s\n", c.value.c_str());
        print("%s", long_line.c_str());
        int status = end_output();
        std::string report = std::to_string(status) + '\0' + host_disk.handle1 + '\0' +
                             host_disk.handle2 + '\0' + std::to_string(host_disk.device_queries) +
                             '\0';
        for (unsigned size : host_disk.write_sizes)
            report += std::to_string(size) + ' ';
        (void)!write(fds[1], report.data(), report.size());
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        report.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);

    size_t a = report.find('\0'), b = report.find('\0', a + 1), d = report.find('\0', b + 1),
           q = report.find('\0', d + 1);
    ASSERT_NE(q, std::string::npos) << "the child did not report";
    EXPECT_EQ(std::stoi(report.substr(0, a)), c.status);
    EXPECT_EQ(report.substr(a + 1, b - a - 1), c.handle1);
    EXPECT_EQ(report.substr(b + 1, d - b - 1), c.handle2);
    // What standard output is, is asked once, and only for a Ctrl-Z.
    EXPECT_EQ(std::stoi(report.substr(d + 1, q - d - 1)), c.device_queries);

    // Writes are buffered, never empty (an empty write truncates a DOS file),
    // and stop after the first that fails.
    EXPECT_EQ(report.substr(q + 1), c.writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, Output, testing::ValuesIn(output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

}  // namespace
