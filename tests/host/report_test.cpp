// Runs the real orvik with exact environments and compares every byte it
// writes, its standard error and its exit status with what is written here.
#include "cases.h"
#include "first_difference.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Keeps gtest from dumping the rows' bytes in test names and messages.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

namespace {

// How the program's standard output is set up for a run.
enum class Stdout { Pipe, DevFull, Closed, ClosedPipe, ClosedPipeSigpipeIgnored };

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or -1 when ended by a signal
    int signal = 0;
};

void drain(int fd, std::string& to)
{
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        to.append(buf, static_cast<size_t>(n));
}

Outcome run(const std::vector<std::string>& env, const std::vector<std::string>& args,
        Stdout mode = Stdout::Pipe)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        ADD_FAILURE() << "pipe";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (mode) {
    case Stdout::Pipe:
    case Stdout::ClosedPipe:
    case Stdout::ClosedPipeSigpipeIgnored:
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        break;
    case Stdout::DevFull:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const bool reader_gone = mode == Stdout::ClosedPipe || mode == Stdout::ClosedPipeSigpipeIgnored;
    if (reader_gone)
        close(out[0]);   // nobody will ever read what orvik writes

    std::vector<char*> argv{const_cast<char*>(ORVIK_BINARY)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // A child inherits an ignored SIGPIPE; that is the only way to hand it one.
    struct sigaction old_pipe {};
    if (mode == Stdout::ClosedPipeSigpipeIgnored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old_pipe);
    }
    pid_t pid;
    int spawned = posix_spawn(&pid, ORVIK_BINARY, &actions, nullptr, argv.data(), envp.data());
    if (mode == Stdout::ClosedPipeSigpipeIgnored)
        sigaction(SIGPIPE, &old_pipe, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);

    Outcome result;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << ORVIK_BINARY;
        return result;
    }
    if (mode == Stdout::Pipe)
        drain(out[0], result.out);
    if (!reader_gone)
        close(out[0]);
    drain(err[0], result.err);
    close(err[0]);

    int wstatus;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.signal = WTERMSIG(wstatus);
    return result;
}

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, WritesExactlyTheExpectedBytes)
{
    const ReportCase& c = GetParam();
    Outcome r = run(c.env, c.args);
    EXPECT_EQ(first_difference(r.out, c.out), "") << "standard output";
    EXPECT_EQ(first_difference(r.err, c.err), "") << "standard error";
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The banner's version is the report's own text, and the packages carry the
// release's: they must be the same.
TEST(Release, BannerNamesTheReleasesVersion)
{
    const std::string banner = run({}, {}).out;
    EXPECT_EQ(banner.substr(0, banner.find("  ")), "ORVIK Version " ORVIK_RELEASE_VERSION);
}

struct WriteFailure {
    const char* name;
    Stdout mode;
    std::vector<std::string> env;
    std::string err;
    int status;
    int signal;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class WriteError : public testing::TestWithParam<WriteFailure> {};

const std::vector<std::string> small_environment{"USER1=A:", "PATH=C:\\"};
// More than a stdio buffer's worth of report.
const std::vector<std::string> large_environment{"USER1=" + std::string(20000, 'a'),
                                                 "PATH=" + std::string(20000, 'p')};

TEST_P(WriteError, IsReportedOnceAndFailsTheRun)
{
    const WriteFailure& c = GetParam();
    Outcome r = run(c.env, {}, c.mode);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.signal, c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteError,
    testing::Values(
        WriteFailure{"DiskFull", Stdout::DevFull, small_environment,
                     "orvik: write error: No space left on device\n", 1, 0},
        // The write fails inside a print, long before the last flush.
        WriteFailure{"DiskFullMidReport", Stdout::DevFull, large_environment,
                     "orvik: write error: No space left on device\n", 1, 0},
        WriteFailure{"StdoutClosed", Stdout::Closed, small_environment,
                     "orvik: write error: Bad file descriptor\n", 1, 0},
        WriteFailure{"StdoutClosedMidReport", Stdout::Closed, large_environment,
                     "orvik: write error: Bad file descriptor\n", 1, 0},
        WriteFailure{"ReaderGoneEndsByTheSignal", Stdout::ClosedPipe, small_environment, "", -1,
                     SIGPIPE},
        WriteFailure{"ReaderGoneWithSigpipeIgnored", Stdout::ClosedPipeSigpipeIgnored,
                     small_environment, "orvik: write error: Broken pipe\n", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
