// What the documents tell a user to type, read from the documents and run
// as printed: the README's sample and the manual page's examples with the
// built orvik, ORVIK.TXT's session at the DOS prompt and its AUTOEXEC.BAT
// lines under DOSBox. Where a document shows output, the program's output
// is compared with it byte for byte. Every message the programs can print
// is listed where its reader looks.
#include "cases.h"
#include "com_memory.h"
#include "dosbox.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

const fs::path source = SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')   // ORVIK.TXT is CR LF, as DOS reads it
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A command as a document prints it and the output it shows after it, one
// line end after each line.
struct Example {
    std::string command;
    std::string output;
};

// The examples among lines: a line that begins with prompt starts a
// command, which goes on while a line ends in a backslash; the lines up to
// the next prompt are its output, without indent.
std::vector<Example> examples(const std::vector<std::string>& lines, const std::string& prompt,
                              const std::string& indent = "")
{
    std::vector<Example> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!starts_with(lines[i], prompt)) {
            if (!found.empty())
                found.back().output +=
                    (starts_with(lines[i], indent) ? lines[i].substr(indent.size()) : lines[i]) +
                    "\n";
            continue;
        }
        Example e{lines[i].substr(prompt.size()), ""};
        while (!e.command.empty() && e.command.back() == '\\' && i + 1 < lines.size())
            e.command += "\n" + lines[++i];
        found.push_back(e);
    }
    return found;
}

// The lines from the one that is heading up to the end of the block, a
// line that is end, not included.
std::vector<std::string> block_after(const std::vector<std::string>& lines,
                                     const std::string& heading, const std::string& end)
{
    std::vector<std::string> block;
    size_t i = 0;
    while (i < lines.size() && lines[i] != heading)
        ++i;
    for (++i; i < lines.size() && lines[i] != end; ++i)
        block.push_back(lines[i]);
    return block;
}

// A roff source line as the reader sees it.
std::string unroff(const std::string& line)
{
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            text += line[i];
            continue;
        }
        char c = line[++i];
        if (c == '\\' || c == 'e')
            text += '\\';
        else if (c == '-')
            text += '-';
        else if (c == '(' && i + 2 < line.size()) {
            std::string glyph = line.substr(i + 1, 2);
            text += glyph == "lq" || glyph == "rq" || glyph == "dq" ? "\"" : "?";
            i += 2;
        } else
            text += c;
    }
    return text;
}

// A document of the sources, or one configure made (the manuals, which
// name the release), by its path.
std::string document(const fs::path& name)
{
    std::string text = slurp(name.is_absolute() ? name : source / name);
    if (starts_with(text, "(no file"))
        ADD_FAILURE() << text;
    return text;
}

std::vector<std::string> manual_lines()
{
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(document(MANUAL_PAGE)))
        lines.push_back(unroff(line));
    return lines;
}

// Runs command with bash in folder, with the folder of the built orvik
// first on PATH: its standard output.
std::string run(const std::string& command, const fs::path& folder)
{
    const std::string bin = fs::path(ORVIK_BINARY).parent_path().string();
    std::string quoted;   // for the shell, inside single quotes
    for (char c : command)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string line =
        "cd '" + folder.string() + "' && PATH='" + bin + "':\"$PATH\" bash -c '" + quoted + "'";
    std::string out;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return "(cannot run)";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "(exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return out;
}

// A folder where build/orvik is the orvik under test, as the README has it.
fs::path checkout_like()
{
    const fs::path folder = fs::path(DOC_FOLDER) / "checkout";
    fs::remove_all(folder);
    fs::create_directories(folder / "build");
    fs::create_symlink(ORVIK_BINARY, folder / "build" / "orvik");
    return folder;
}

TEST(Readme, SampleRunsAsPrinted)
{
    const std::vector<std::string> block =
        block_after(block_after(lines_of(document("README.md")), "## What it prints", "## "),
                    "```", "```");
    const std::vector<Example> found = examples(block, "$ ");
    ASSERT_EQ(found.size(), 1u) << "one command in the README's sample";
    EXPECT_EQ(run(found[0].command, checkout_like()), found[0].output) << found[0].command;
}

TEST(Manual, ExamplesRunAsPrinted)
{
    std::vector<std::string> shown;
    for (const std::string& line : block_after(manual_lines(), ".SH EXAMPLES", ".SH DOS"))
        if (!starts_with(line, "."))
            shown.push_back(line);
    const std::vector<Example> found = examples(shown, "$ ");
    ASSERT_FALSE(found.empty()) << "no example in the manual page";
    for (const Example& e : found)
        EXPECT_EQ(run(e.command, DOC_FOLDER), e.output) << e.command;
}

// What the documents must list: all that the programs print besides the
// report. The DOS ones stand in the .COM files as printed: in both builds,
// or in the g++ build's alone.
enum class From { orvik, dos, dos_386 };

struct Message {
    const char* text;
    From from;
};

const Message messages[] = {
    {"orvik: write error: ", From::orvik},
    {"ORVIK: write error", From::dos},
    {"ORVIK: not enough memory", From::dos},
    {"ORVIK needs a 386 or later.", From::dos_386},
    {"ORVIK needs DOS 2.0 or later.", From::dos},
};

std::string manual_text()
{
    std::string manual;
    for (const std::string& line : manual_lines())
        manual += line + "\n";
    return manual;
}

// Each manual lists the messages of its own world, and only those; the
// build guide lists them all.
TEST(Messages, EachDocumentListsItsWorldsMessages)
{
    const std::string guide = document("doc/building.md");
    const std::string manual = manual_text();
    const std::string orvik_txt = document(ORVIK_TXT);
    for (const Message& m : messages) {
        const bool of_linux = m.from == From::orvik;
        EXPECT_NE(guide.find(m.text), std::string::npos) << "doc/building.md does not list " << m.text;
        EXPECT_EQ(manual.find(m.text) != std::string::npos, of_linux)
            << "the manual page " << (of_linux ? "does not list " : "lists ") << m.text;
        EXPECT_EQ(orvik_txt.find(m.text) != std::string::npos, !of_linux)
            << "ORVIK.TXT " << (of_linux ? "lists " : "does not list ") << m.text;
    }
}

// A DOS user's manual that speaks of building on Linux sends its reader to
// tools they do not have.
TEST(OrvikTxt, KeepsToDos)
{
    const std::string text = document(ORVIK_TXT);
    for (const char* word : {"g++", "CMake", "Linux", "orvik", "LICENCE)"})
        EXPECT_EQ(text.find(word), std::string::npos) << "ORVIK.TXT speaks of " << word;
}

#ifdef ORVIK_386_COM
TEST(Messages, DosMessagesAreWhatTheGppBuildPrints)
{
    const std::string com = slurp(ORVIK_386_COM);
    for (const Message& m : messages) {
        if (m.from != From::orvik) {
            EXPECT_NE(com.find(m.text), std::string::npos) << m.text;
        }
    }
}
#endif

#ifdef ORVIK_COM
TEST(Messages, DosMessagesAreWhatOrvikComPrints)
{
    const std::string com = slurp(ORVIK_COM);
    for (const Message& m : messages) {
        if (m.from == From::dos) {
            EXPECT_NE(com.find(m.text), std::string::npos) << m.text;
        }
    }
}

// DOS writes CR LF, and ORVIK.TXT shows each tab as the blanks up to the
// next column that is a multiple of 8.
std::string as_orvik_txt_shows(const std::string& dos_text)
{
    std::string text;
    size_t column = 0;
    for (char c : dos_text) {
        if (c == '\r')
            continue;
        if (c == '\t') {
            do
                text += ' ';
            while (++column % 8 != 0);
        } else {
            text += c;
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return text;
}

// Drive C: as ORVIK.ZIP unzipped into C:\ leaves it, for DOSBox.
fs::path drive_c(const std::string& name)
{
    const fs::path folder = fs::path(DOC_FOLDER) / name;
    fs::remove_all(folder);
    fs::create_directories(folder / "c" / "BIN");
    fs::copy_file(ORVIK_COM, folder / "c" / "BIN" / "ORVIK.COM");
    return folder;
}

std::string mount(const fs::path& folder)
{
    return "mount c \"" + (folder / "c").string() + "\"\nc:\ncd \\\n";
}

// The session at the prompt, typed into DOSBox as printed; what a command
// shows on the screen is caught in a file.
TEST(OrvikTxt, SessionAtThePromptRunsAsPrinted)
{
    ASSERT_TRUE(dosbox_installed()) << "./test.sh installs dosbox";
    const std::vector<std::string> lines = lines_of(document(ORVIK_TXT));
    const std::vector<std::string> section = block_after(lines, "HOW TO RUN IT", "THE REPORT");
    std::vector<std::string> session;
    for (const std::string& line : section)
        if (starts_with(line, "  C:\\>") || !session.empty())
            session.push_back(line);
    while (!session.empty() && session.back() != "  C:\\>")
        session.pop_back();
    ASSERT_FALSE(session.empty()) << "no session at the prompt, ended by a bare prompt";
    session.pop_back();
    std::vector<Example> found = examples(session, "  C:\\>", "  ");
    ASSERT_GE(found.size(), 2u);

    const fs::path folder = drive_c("session");
    std::string autoexec = mount(folder);
    for (size_t i = 0; i < found.size(); ++i)
        autoexec += found[i].command +
                    (found[i].output.empty() ? "" : " > S" + std::to_string(i) + ".OUT") + "\n";
    ASSERT_TRUE(run_dosbox(folder, autoexec + "exit\n"));
    for (size_t i = 0; i < found.size(); ++i) {
        if (!found[i].output.empty()) {
            EXPECT_EQ(as_orvik_txt_shows(slurp(folder / "c" / ("S" + std::to_string(i) + ".OUT"))),
                      found[i].output)
                << found[i].command;
        }
    }
}

// The build guide states the least memory of both builds and where the
// buffer is at its largest, as configure works them out for the manuals.
TEST(BuildingMd, StatesTheMemoryTheManualsDo)
{
    const std::string guide = document("doc/building.md");
    for (const std::string& text :
         {std::string("about " ORVIK_LEAST_KB_8086 " KB (8086) or " ORVIK_LEAST_KB_386 " KB (g++)"),
          std::string("from about " ORVIK_QUICKEST_KB " KB more")}) {
        std::string flowed;   // the guide's lines joined, as a reader reads them
        for (char c : guide)
            flowed += c == '\n' ? ' ' : c;
        EXPECT_NE(flowed.find(text), std::string::npos) << "doc/building.md does not say: " << text;
    }
}

// DOSBox's [autoexec] lines of INSTALLING, as printed, with the package
// unzipped where they say, under the home DOSBox runs with: ORVIK is found
// on the PATH they set, and its report shows that PATH.
TEST(OrvikTxt, DosBoxLinesFindOrvikAsPrinted)
{
    ASSERT_TRUE(dosbox_installed()) << "./test.sh installs dosbox";
    const std::vector<std::string> lines = lines_of(document(ORVIK_TXT));
    const std::vector<std::string> section = block_after(lines, "INSTALLING", "HOW TO RUN IT");
    std::string autoexec;
    std::string path;
    bool in_block = false;
    for (const std::string& line : section) {
        if (line == "    [autoexec]") {
            in_block = true;
        } else if (in_block && starts_with(line, "    ")) {
            autoexec += line.substr(4) + "\n";
            if (starts_with(line, "    PATH "))
                path = line.substr(9);
        } else if (in_block) {
            break;
        }
    }
    ASSERT_FALSE(path.empty()) << "no [autoexec] block with a PATH line in INSTALLING";
    const fs::path folder = fs::path(DOC_FOLDER) / "dosbox_lines";
    fs::remove_all(folder);
    fs::create_directories(folder / "home" / "dos" / "ORVIK" / "BIN");
    fs::copy_file(ORVIK_COM, folder / "home" / "dos" / "ORVIK" / "BIN" / "ORVIK.COM");
    ASSERT_TRUE(run_dosbox(folder, autoexec + "cd \\\nORVIK > REPORT.TXT\nexit\n"));
    EXPECT_EQ(slurp(folder / "home" / "dos" / "REPORT.TXT"),
              BANNER_CRLF
              "No user number mapping defined.\r\n\r\nSearch path is " + path + "\r\n");
}

// WHAT IT NEEDS states the least memory to the nearest half KB: the least
// block that gives an empty environment the report, DOS's way, as the map
// and com_sizes.h give it (com_memory.h; dos_bench prints the same).
TEST(OrvikTxt, SaysTheLeastMemoryItNeeds)
{
    const std::string text = document(ORVIK_TXT);
    const size_t at = text.find("  - About ");
    ASSERT_NE(at, std::string::npos) << "no \"About N KB of free memory\" in ORVIK.TXT";
    const double stated = std::stod(text.substr(at + 10));
    const ComMap map = com_map_of(ORVIK_COM);
    ASSERT_EQ(missing_from(map), "") << ORVIK_COM;
    const double least = double(lowest_paragraphs(map, 1, false) * 16);
    std::printf("the least memory: %.0f bytes; ORVIK.TXT says about %.1f KB\n", least, stated);
    EXPECT_NEAR(stated, least / 1024, 0.25) << "ORVIK.TXT's least memory, against the map's";
}

// The AUTOEXEC.BAT lines alone, then the redirection HOW TO RUN IT shows:
// the file holds the report of the session.
TEST(OrvikTxt, AutoexecLinesGiveTheSessionsReport)
{
    ASSERT_TRUE(dosbox_installed()) << "./test.sh installs dosbox";
    const std::vector<std::string> lines = lines_of(document(ORVIK_TXT));
    std::string autoexec_lines;
    for (const std::string& line : block_after(lines, "SETTING THE VARIABLES", "MESSAGES AND ERRORLEVEL"))
        if (starts_with(line, "  SET ") || starts_with(line, "  PATH "))
            autoexec_lines += line.substr(2) + "\n";
    ASSERT_FALSE(autoexec_lines.empty()) << "no SET lines";
    std::string redirect;
    for (const std::string& line : block_after(lines, "HOW TO RUN IT", "THE REPORT"))
        if (starts_with(line, "  ORVIK > "))
            redirect = line.substr(2);
    ASSERT_EQ(redirect, "ORVIK > REPORT.TXT");
    std::string report;
    for (const Example& e : examples(block_after(lines, "HOW TO RUN IT", "THE REPORT"), "  C:\\>", "  "))
        if (e.command == "ORVIK")
            report = e.output;
    ASSERT_FALSE(report.empty()) << "the session shows no report";

    const fs::path folder = drive_c("autoexec");
    ASSERT_TRUE(run_dosbox(folder, mount(folder) + autoexec_lines + redirect + "\nexit\n"));
    EXPECT_EQ(as_orvik_txt_shows(slurp(folder / "c" / "REPORT.TXT")), report);
}
#endif

}  // namespace
