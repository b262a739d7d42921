// The report cases both builds are held to: an exact environment, the
// arguments, and what the program must write, with "\n" for each line end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReportCase {
    const char* name;
    std::vector<std::string> env;   // raw entries, passed on as they are
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
    int status = 0;
};

// The largest environment block DOSBox passes to a child: it refuses one
// whose closing pair of NULs starts 32,685 bytes or more into it (DOS itself
// stops at 32 KiB).
constexpr size_t largest_block = 32686;

// The groups of entries with filler between each two of them: 100-byte
// entries "Fnnnn=xxx..." and one shorter, so that the environment block
// (each entry and its NUL, then one more NUL) is exactly size bytes.
inline std::vector<std::string> large_block(const std::vector<std::vector<std::string>>& groups,
                                            size_t size = largest_block)
{
    size_t wanted = 1;
    for (const auto& group : groups)
        for (const auto& entry : group)
            wanted += entry.size() + 1;
    size_t gaps = groups.size() - 1;
    size_t filler = (size - wanted) / gaps;
    std::vector<std::string> block;
    int serial = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        block.insert(block.end(), groups[g].begin(), groups[g].end());
        if (g == gaps)
            break;
        size_t left = g + 1 == gaps ? size - wanted - filler * (gaps - 1) : filler;
        for (; left > 0; ++serial) {
            std::string name = "F" + std::to_string(10000 + serial).substr(1) + "=";
            // 100 bytes, unless that would leave too little for a last entry.
            size_t bytes = left >= 100 + name.size() + 1 ? 100 : left;
            block.push_back(name + std::string(bytes - 1 - name.size(), 'x'));
            left -= bytes;
        }
    }
    return block;
}

// The entries as DOS keeps them: each ended by a NUL, then one more NUL.
inline std::string environment_block(const std::vector<std::string>& entries)
{
    std::string block;
    for (const std::string& entry : entries)
        block += entry + '\0';
    return block + '\0';
}

// What LAUNCH.COM, the DOS test launcher, reads from NAME.IN: the
// standard-output byte, the mode and the SP (see dos/launch.cpp), the
// command tail and the environment block.
inline std::string launch_input(bool keep_stdout, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, char mode = 'N',
                                const char* sp = "0000")
{
    std::string in(1, keep_stdout ? '1' : '0');
    in += mode;
    in += sp;
    for (const auto& a : args)
        in += " " + a;
    return in + '\0' + environment_block(env);
}

#define BANNER "ORVIK Version 1.25  Copyright (c) 2026 the ORVIK authors\n\n"
#define BANNER_CRLF "ORVIK Version 1.25  Copyright (c) 2026 the ORVIK authors\r\n\r\n"

// Entries made by repeating the given ones in turn, after first, for as long
// as the block stays within size bytes.
inline std::vector<std::string> repeated(const std::vector<std::string>& entries, size_t size,
                                         const std::vector<std::string>& first = {})
{
    std::vector<std::string> block = first;
    size_t used = 1;
    for (const std::string& entry : first)
        used += entry.size() + 1;
    for (size_t i = 0; used + entries[i].size() + 1 <= size; i = (i + 1) % entries.size()) {
        block.push_back(entries[i]);
        used += entries[i].size() + 1;
    }
    return block;
}

#define NOTHING_FOUND "No user number mapping defined.\n\nNo file search path.\n"
#define NOTHING_FOUND_CRLF "No user number mapping defined.\r\n\r\nNo file search path.\r\n"

// The 34 names the report asks for, with values of length bytes: the
// letter after the user number's last in the alphabet for USERn (USER1 has
// b's, USER26 a's), C's for CPMPATH and P's for PATH.
inline std::vector<std::string> all_names(size_t length)
{
    std::vector<std::string> names;
    for (int user = 1; user <= 32; ++user)
        names.push_back("USER" + std::to_string(user) + "=" + std::string(length, 'a' + user % 26));
    names.push_back("CPMPATH=" + std::string(length, 'C'));
    names.push_back("PATH=" + std::string(length, 'P'));
    return names;
}

#define ALL_32_SHORT                                                          \
    "\tUser  1 = v1                  \tUser  2 = v2                  \n"    \
    "\tUser  3 = v3                  \tUser  4 = v4                  \n"    \
    "\tUser  5 = v5                  \tUser  6 = v6                  \n"    \
    "\tUser  7 = v7                  \tUser  8 = v8                  \n"    \
    "\tUser  9 = v9                  \tUser 10 = v10                 \n"    \
    "\tUser 11 = v11                 \tUser 12 = v12                 \n"    \
    "\tUser 13 = v13                 \tUser 14 = v14                 \n"    \
    "\tUser 15 = v15                 \tUser 16 = v16                 \n"    \
    "\tUser 17 = v17                 \tUser 18 = v18                 \n"    \
    "\tUser 19 = v19                 \tUser 20 = v20                 \n"    \
    "\tUser 21 = v21                 \tUser 22 = v22                 \n"    \
    "\tUser 23 = v23                 \tUser 24 = v24                 \n"    \
    "\tUser 25 = v25                 \tUser 26 = v26                 \n"    \
    "\tUser 27 = v27                 \tUser 28 = v28                 \n"    \
    "\tUser 29 = v29                 \tUser 30 = v30                 \n"    \
    "\tUser 31 = v31                 \tUser 32 = v32                 \n"

inline const std::vector<std::string> all_32_short = {
    "USER1=v1", "USER2=v2", "USER3=v3", "USER4=v4", "USER5=v5", "USER6=v6",
    "USER7=v7", "USER8=v8", "USER9=v9", "USER10=v10", "USER11=v11",
    "USER12=v12", "USER13=v13", "USER14=v14", "USER15=v15", "USER16=v16",
    "USER17=v17", "USER18=v18", "USER19=v19", "USER20=v20", "USER21=v21",
    "USER22=v22", "USER23=v23", "USER24=v24", "USER25=v25", "USER26=v26",
    "USER27=v27", "USER28=v28", "USER29=v29", "USER30=v30", "USER31=v31",
    "USER32=v32", "CPMPATH=A:", "PATH=C:\\"};

// Shapes of an environment of 32,000 bytes that are slow to read for one
// design of lookup or another: floods of short entries that begin like the
// report's names, near misses, entries that all differ, everything at the
// start, one long value, values made of the bytes output treats apart.
// The DOS benchmark times each of them.
constexpr size_t shape_size = 32000;

// Entries prefix0000= , prefix0001= , ... : no two alike.
inline std::vector<std::string> numbered(const std::string& prefix, size_t size)
{
    std::vector<std::string> block;
    size_t used = 1;
    for (int n = 0;; ++n) {
        std::string entry = prefix + std::to_string(10000 + n).substr(1) + "=";
        if (used + entry.size() + 1 > size)
            return block;
        used += entry.size() + 1;
        block.push_back(entry);
    }
}

// PATx= for every byte x but NUL in turn: PATH= among them.
inline std::vector<std::string> every_byte_after(const std::string& prefix)
{
    std::vector<std::string> entries;
    for (int x = 1; x < 256; ++x)
        entries.push_back(prefix + char(x) + "=");
    return entries;
}

// Near misses of each of the report's names (the name and an X; its first
// letter in lower case; a blank before the '='), in an order that follows no
// period: a linear congruential generator picks each.
inline std::vector<std::string> near_misses_out_of_turn(size_t size)
{
    std::vector<std::string> misses;
    std::vector<std::string> names = {"CPMPATH", "PATH"};
    for (int user = 1; user <= 32; ++user)
        names.push_back("USER" + std::to_string(user));
    for (const std::string& name : names) {
        std::string lower = name;
        lower[0] = char(lower[0] | 0x20);
        misses.insert(misses.end(), {name + "X=z", lower + "=z", name + " =z"});
    }
    std::vector<std::string> block;
    size_t used = 1;
    for (uint32_t x = 1;;) {
        x = x * 1103515245u + 12345u;
        const std::string& entry = misses[(x >> 16) % misses.size()];
        if (used + entry.size() + 1 > size)
            return block;
        used += entry.size() + 1;
        block.push_back(entry);
    }
}

inline std::string repeat(const std::string& text, size_t times)
{
    std::string all;
    for (size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

constexpr size_t long_path = shape_size - 7;   // PATH= and the block's two NULs
#define SEARCH_PATH_ALONE BANNER "No user number mapping defined.\n\nSearch path is "
constexpr size_t long_value = 933;   // all 34 names in 31,985 bytes
#define V(letter) std::string(long_value, letter)

inline const std::vector<ReportCase> shape_cases = {
    {"ShapeWantedLast", large_block({{}, {"USER1=C:\\CPM\\USER1", "PATH=C:\\DOS"}}, shape_size), {},
     BANNER "\tUser  1 = C:\\CPM\\USER1        \nSearch path is C:\\DOS\n"},
    {"ShapeFloodOfU", repeated({"U="}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfC", repeated({"C="}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfP", repeated({"P="}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfUser1", repeated({"USER1=x"}, shape_size), {},
     BANNER "\tUser  1 = x                   \nNo file search path.\n"},
    {"ShapeFloodOfEmptyUser1", repeated({"USER1="}, shape_size), {},
     BANNER "\tUser  1 =                     \nNo file search path.\n"},
    {"ShapeNearMisses", repeated({"USER1X=", "USER33=z", "USER01=z", "CPMPAT=x"}, shape_size), {},
     BANNER NOTHING_FOUND},
    {"ShapeFloodOfUser1X", repeated({"USER1X="}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfUser33", repeated({"USER33=z"}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfUser01", repeated({"USER01=z"}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeFloodOfCpmpat", repeated({"CPMPAT=x"}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeAllNamesFirstThenU", repeated({"U="}, shape_size, all_32_short), {},
     BANNER ALL_32_SHORT "\nSearch path:   A:, then\n               C:\\\n\n"},
    {"ShapeNoEquals", repeated({"USER1", "PATH"}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeEightCharacterNames", repeated({"USER1XYZ=x", "CPMPATHS=x"}, shape_size), {},
     BANNER NOTHING_FOUND},
    {"ShapeOneLongPath", {"PATH=" + std::string(shape_size - 7, 'p')}, {},
     BANNER "No user number mapping defined.\n\nSearch path is " + std::string(shape_size - 7, 'p') +
         "\n"},
    {"ShapeAllNamesLong", all_names(long_value), {},
     BANNER
     "\tUser  1 = " + V('b') + "\tUser  2 = " + V('c') + "\n"
     "\tUser  3 = " + V('d') + "\tUser  4 = " + V('e') + "\n"
     "\tUser  5 = " + V('f') + "\tUser  6 = " + V('g') + "\n"
     "\tUser  7 = " + V('h') + "\tUser  8 = " + V('i') + "\n"
     "\tUser  9 = " + V('j') + "\tUser 10 = " + V('k') + "\n"
     "\tUser 11 = " + V('l') + "\tUser 12 = " + V('m') + "\n"
     "\tUser 13 = " + V('n') + "\tUser 14 = " + V('o') + "\n"
     "\tUser 15 = " + V('p') + "\tUser 16 = " + V('q') + "\n"
     "\tUser 17 = " + V('r') + "\tUser 18 = " + V('s') + "\n"
     "\tUser 19 = " + V('t') + "\tUser 20 = " + V('u') + "\n"
     "\tUser 21 = " + V('v') + "\tUser 22 = " + V('w') + "\n"
     "\tUser 23 = " + V('x') + "\tUser 24 = " + V('y') + "\n"
     "\tUser 25 = " + V('z') + "\tUser 26 = " + V('a') + "\n"
     "\tUser 27 = " + V('b') + "\tUser 28 = " + V('c') + "\n"
     "\tUser 29 = " + V('d') + "\tUser 30 = " + V('e') + "\n"
     "\tUser 31 = " + V('f') + "\tUser 32 = " + V('g') + "\n"
     "\nSearch path:   " + V('C') + ", then\n               " + V('P') + "\n\n"},
    {"ShapeFloodOfUAtDosboxsLargest", repeated({"U="}, 32680), {}, BANNER NOTHING_FOUND},
    {"ShapeEveryNameDifferent", numbered("Q", shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapePatAndEveryByte", repeated(every_byte_after("PAT"), shape_size), {},
     SEARCH_PATH_ALONE "\n"},
    {"ShapeNearMissesOutOfTurn", near_misses_out_of_turn(shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapeUser0User33User01", repeated({"USER0=z", "USER33=z", "USER01=z"}, shape_size), {},
     BANNER NOTHING_FOUND},
    {"ShapeUsCpPaWithoutEquals", repeated({"US", "CP", "PA"}, shape_size), {}, BANNER NOTHING_FOUND},
    {"ShapePathOfLineFeeds", {"PATH=" + std::string(long_path, '\n')}, {},
     SEARCH_PATH_ALONE + std::string(long_path, '\n') + "\n"},
    {"ShapePathOfCtrlZ", {"PATH=" + std::string(long_path, '\x1a')}, {},
     SEARCH_PATH_ALONE + std::string(long_path, '\x1a') + "\n"},
    // A third of its bytes LFs and Ctrl-Zs in turn, never two alike together.
    {"ShapePathOfLineFeedsCtrlZAndLetters", {"PATH=" + repeat("ab\ncd\x1a", long_path / 6)}, {},
     SEARCH_PATH_ALONE + repeat("ab\ncd\x1a", long_path / 6) + "\n"},
    // Entries of one byte: each costs its scan, whatever its length.
    {"ShapeFloodOfOneByteEntries", repeated({"A"}, shape_size), {}, BANNER NOTHING_FOUND},
    // PATH again and again: each one's name is read, all but the first
    // in vain.
    {"ShapeFloodOfPath", repeated({"PATH="}, shape_size), {}, SEARCH_PATH_ALONE "\n"},
    // Control bytes and Ctrl-Zs in turn, and Ctrl-Zs and LFs, never a run
    // of one byte: each byte on its own.
    {"ShapePathOfControlBytesAndCtrlZ", {"PATH=" + repeat("\x01\x1a", long_path / 2)}, {},
     SEARCH_PATH_ALONE + repeat("\x01\x1a", long_path / 2) + "\n"},
    {"ShapePathOfCtrlZCtrlZAndLineFeeds", {"PATH=" + repeat("\x1a\x1a\n", long_path / 3)}, {},
     SEARCH_PATH_ALONE + repeat("\x1a\x1a\n", long_path / 3) + "\n"},
};
#undef V

inline std::vector<ReportCase> joined(std::vector<ReportCase> cases,
                                      const std::vector<ReportCase>& more)
{
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

inline const std::vector<ReportCase> report_cases = joined({
    {"EmptyEnvironment", {}, {},
     BANNER
     "No user number mapping defined.\n"
     "\nNo file search path.\n"},

    {"OneEntryLeavesItsLineOpen", {"USER5=A:", "PATH=C:\\DOS"}, {},
     BANNER
     "\tUser  5 = A:                  "
     "\nSearch path is C:\\DOS\n"},

    {"TwoEntriesShareALineInNumberOrder", {"USER7=B:", "USER2=A:"}, {},
     BANNER
     "\tUser  2 = A:                  \tUser  7 = B:                  \n"
     "\nNo file search path.\n"},

    {"ThirdEntryStartsANewLine", {"USER1=A:", "USER2=B:", "USER3=C:"}, {},
     BANNER
     "\tUser  1 = A:                  \tUser  2 = B:                  \n"
     "\tUser  3 = C:                  "
     "\nNo file search path.\n"},

    {"AllThirtyTwo", all_32_short, {},
     BANNER ALL_32_SHORT
     "\nSearch path:   A:, then\n"
     "               C:\\\n"
     "\n"},

    {"NamesOutsideTheScheme",
     {"USER0=x", "USER33=x", "USER01=x", "user7=x", "USER1X=x", "USER2 =x",
      "XUSER3=x", "USER4", "cpmpath=x", "Path=x", "XPATH=x", "PATHX=x",
      "=PATH=x", "PATH"},
     {},
     BANNER
     "No user number mapping defined.\n"
     "\nNo file search path.\n"},

    // Names a byte or so from the report's, among three that are its own:
    // one digit, the last number, and a value that starts with '='.
    {"NamesNextToTheScheme",
     {"USER=x", "USER00=x", "USER320=x", "USER3", "US=x", "PAT=x", "CPM=x", "CPMPAT=x",
      "CPMPATHS=x", "PATHS=x", "USER32X=x", "USER3==x", "USER9=nine", "USER32=last"},
     {},
     BANNER
     "\tUser  3 = =x                  \tUser  9 = nine                \n"
     "\tUser 32 = last                "
     "\nNo file search path.\n"},

    {"LongerNameDoesNotHideShorterOne", {"USER10=ten", "USER1=one", "CPMPATH=c", "PATH=p"}, {},
     BANNER
     "\tUser  1 = one                 \tUser 10 = ten                 \n"
     "\nSearch path:   c, then\n"
     "               p\n"
     "\n"},

    {"EmptyValuesArePresent", {"USER4=", "PATH="}, {},
     BANNER
     "\tUser  4 =                     "
     "\nSearch path is \n"},

    {"EmptyCpmpathStillComesFirst", {"CPMPATH=", "PATH=C:\\"}, {},
     BANNER
     "No user number mapping defined.\n"
     "\nSearch path:   , then\n"
     "               C:\\\n"
     "\n"},

    {"LongValueIsPrintedWhole",
     {"USER1=C:\\A\\VERY\\LONG\\DIRECTORY\\NAME", "USER2=B:"}, {},
     BANNER
     "\tUser  1 = C:\\A\\VERY\\LONG\\DIRECTORY\\NAME\tUser  2 = B:                  \n"
     "\nNo file search path.\n"},

    {"ValueOfExactlyTwentyGetsNoPadding", {"USER9=12345678901234567890", "USER11=x"}, {},
     BANNER
     "\tUser  9 = 12345678901234567890\tUser 11 = x                   \n"
     "\nNo file search path.\n"},

    {"PercentInValuesIsLiteral", {"USER1=50%d%s%n%%", "CPMPATH=%s%x", "PATH=%20s"}, {},
     BANNER
     "\tUser  1 = 50%d%s%n%%          "
     "\nSearch path:   %s%x, then\n"
     "               %20s\n"
     "\n"},

    {"FirstOfDuplicatesWins", {"USER3=first", "PATH=one", "USER3=second", "PATH=two"}, {},
     BANNER
     "\tUser  3 = first               "
     "\nSearch path is one\n"},

    {"CpmpathAloneIsNotTakenForPath", {"CPMPATH=A:;B:"}, {},
     BANNER
     "No user number mapping defined.\n"
     "\nSearch path:   A:;B:\n"},

    {"EightBitBytesPassThrough", {"USER6=\xe5\x01\x7f\xff", "PATH=\t"}, {},
     BANNER
     "\tUser  6 = \xe5\x01\x7f\xff                "
     "\nSearch path is \t\n"},

    // Environments as large as DOS holds, with what is wanted at either end,
    // in the middle, or spread over the whole block.
    {"LargeBlockWantedFirst", large_block({{"USER1=one", "CPMPATH=c", "PATH=p"}, {}}), {},
     BANNER
     "\tUser  1 = one                 "
     "\nSearch path:   c, then\n"
     "               p\n"
     "\n"},

    {"LargeBlockWantedLast",
     large_block({{}, {"USER1X=x", "USER10=ten", "CPMPATH=c", "USER1=one", "USER32=last", "PATH=p"}}),
     {},
     BANNER
     "\tUser  1 = one                 \tUser 10 = ten                 \n"
     "\tUser 32 = last                "
     "\nSearch path:   c, then\n"
     "               p\n"
     "\n"},

    {"LargeBlockWantedInTheMiddle", large_block({{}, {"PATH=p", "USER7=seven"}, {}}), {},
     BANNER
     "\tUser  7 = seven               "
     "\nSearch path is p\n"},

    {"LargeBlockLaterDuplicatesFarFromTheFirst",
     large_block({{"USER3=first", "PATH=one"}, {"USER3=second", "PATH=two", "CPMPATH=late"}}), {},
     BANNER
     "\tUser  3 = first               "
     "\nSearch path:   late, then\n"
     "               one\n"
     "\n"},

    {"LargeBlockValueEndsAtItsLastByte", large_block({{"USER2=B:"}, {"PATH=C:\\LAST"}}), {},
     BANNER
     "\tUser  2 = B:                  "
     "\nSearch path is C:\\LAST\n"},

    {"LargeBlockEndsWithAnEmptyValue", large_block({{"USER2=B:"}, {"PATH="}}), {},
     BANNER
     "\tUser  2 = B:                  "
     "\nSearch path is \n"},

    {"ArgumentsAreIgnored", {"USER1=A:", "PATH=C:\\"}, {"/?", "-h", "--version", "USER2=B:"},
     BANNER
     "\tUser  1 = A:                  "
     "\nSearch path is C:\\\n"},

    // Control bytes are a value's own: an LF is a line end like any other,
    // a CR and a Ctrl-Z go out as they are (into a file; see the DOS tests
    // for the console).
    {"ControlBytesInValues", {"USER1=a\nb", "USER2=c\rd\x1a" "e%s", "PATH=\n"}, {},
     BANNER
     "\tUser  1 = a\nb                 \tUser  2 = c\rd\x1a" "e%s             \n"
     "\nSearch path is \n\n"},
}, shape_cases);
