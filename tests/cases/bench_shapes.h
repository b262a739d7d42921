// The environments the DOS benchmark measures ORVIK.COM on, each with the
// report it must write: an empty and a typical one, and every shape of
// cases.h, the values of LF and Ctrl-Z bytes to a console as well. The
// ORVIK.COM fuzz target's corpus starts from them (fuzz_seeds.cpp).
#pragma once

#include "cases.h"

#include <string>
#include <vector>

struct Shape {
    std::string name;
    std::vector<std::string> env;
    std::string out;          // with "\n" for each line end
    double most_seconds;      // a run under DOSBox at 3,000 cycles/ms: the most it may take
    double most_ms_8088 = 0;  // an 8088's time in ORVIK's own code: the most it may take,
    double goal_ms_8088 = 0;  // and the goal, where there are any
    bool console = false;     // to a console in cooked mode rather than a file
    double goal_seconds = 0;  // and the goal under DOSBox, where there is one
    // Measured with the least memory that gives the report as well as with
    // all of it: a 32,000-byte shape whose report is half as long as its
    // block or more, where what the buffer holds decides the writes.
    bool least_memory_too = false;
};

// Every 32,000-byte shape: the most a run may take under DOSBox, and the goal,
// with all memory and with quick_beyond_least bytes more than the least
// memory that gives the report. With less, the cost bound holds the run.
constexpr double shape_most_seconds = 0.15;
constexpr double shape_goal_seconds = 0.1;
constexpr unsigned quick_beyond_least = 8192;

inline const std::vector<std::string> typical_environment = {
    "COMSPEC=C:\\COMMAND.COM", "PROMPT=$P$G", "PATH=C:\\DOS;C:\\BIN;C:\\CPM\\BIN",
    "TEMP=C:\\TEMP", "BLASTER=A220 I5 D1 H5 P330 T6", "USER1=C:\\CPM\\USER1",
    "USER2=D:\\WORK", "USER7=B:\\GAMES", "USER10=C:\\CPM\\TOOLS",
    "CPMPATH=C:\\CPM\\BIN;C:\\CPM\\UTIL", "DIRCMD=/O/P", "MOUSE=C:\\MOUSE",
    "NU=C:\\NU", "TZ=CET-1CEST", "SOUND=C:\\SB16", "WINDIR=C:\\WINDOWS"};

inline std::vector<Shape> bench_shapes()
{
    std::vector<Shape> all = {
        {"EmptyEnvironment", {}, BANNER NOTHING_FOUND, 0.005, 20, 20},
        {"Typical289Bytes", typical_environment,
         BANNER "\tUser  1 = C:\\CPM\\USER1        \tUser  2 = D:\\WORK             \n"
                "\tUser  7 = B:\\GAMES            \tUser 10 = C:\\CPM\\TOOLS        \n"
                "\nSearch path:   C:\\CPM\\BIN;C:\\CPM\\UTIL, then\n"
                "               C:\\DOS;C:\\BIN;C:\\CPM\\BIN\n\n",
         0.010, 33, 22}};
    for (const ReportCase& c : shape_cases) {
        all.push_back({c.name, c.env, c.out, shape_most_seconds, 0, 0, false, shape_goal_seconds});
        const std::string name = c.name;
        if (name != "ShapePathOfLineFeeds" && name != "ShapePathOfCtrlZ" &&
            name != "ShapePathOfLineFeedsCtrlZAndLetters" && name != "ShapePathOfControlBytesAndCtrlZ" &&
            name != "ShapePathOfCtrlZCtrlZAndLineFeeds")
            continue;
        // A cooked console is never sent a Ctrl-Z, which would end the write.
        std::string shown;
        for (char ch : c.out)
            if (ch != '\x1a')
                shown += ch;
        all.push_back({name + "ToConsole", c.env, shown, shape_most_seconds, 0, 0, true, shape_goal_seconds});
    }
    // Values of one kind of byte, which the output takes at its own cost:
    // a control byte, after the full table or alone, and the '%' a
    // format's text stops at.
    const std::string controls(long_path, '\x01');
    std::vector<std::string> table = all_32_short;
    table.pop_back();
    const std::string after_table(shape_size - environment_block(table).size() - sizeof "PATH=", '\x01');
    table.push_back("PATH=" + after_table);
    const std::string percents(shape_size - sizeof "USER1=" - 1, '%');
    const ReportCase values[] = {
        {"ShapePathOfControlBytes", {"PATH=" + controls}, {}, SEARCH_PATH_ALONE + controls + "\n"},
        {"ShapeFullTableThenPathOfControlBytes", table, {},
         BANNER ALL_32_SHORT "\nSearch path:   A:, then\n               " + after_table + "\n\n"},
        {"ShapeUser1OfPercent", {"USER1=" + percents}, {},
         BANNER "\tUser  1 = " + percents + "\nNo file search path.\n"},
    };
    for (const ReportCase& c : values)
        all.push_back({c.name, c.env, c.out, shape_most_seconds, 0, 0, false, shape_goal_seconds});
    for (Shape& shape : all)
        shape.least_memory_too = shape.most_seconds == shape_most_seconds && shape.out.size() >= shape_size / 2;
    return all;
}
