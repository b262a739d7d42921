// The two packages as their users get them. ORVIK.ZIP is read the way
// FreeDOS's installer reads it, local header by local header, and ORVIK.COM
// runs from the unzipped tree under DOSBox. The .deb is checked with Debian's
// own tools, installed, run and removed.
#include "cases.h"
#include "dosbox.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Shell {
    int status;
    std::string out;   // standard output and standard error
};

Shell shell(const std::string& command)
{
    Shell result{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        result.out.append(buf, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// ---- ORVIK.ZIP

struct LocalEntry {
    std::string name;
    uint16_t flags;
    uint16_t method;
};

uint32_t little(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// Walks the local headers from the start of the file, trusting the sizes
// each gives, as FDNPKG does; stops at the first thing that is not one.
std::vector<LocalEntry> local_entries(const std::string& zip)
{
    std::vector<LocalEntry> entries;
    size_t at = 0;
    while (at + 30 <= zip.size() && little(zip, at, 4) == 0x04034b50) {
        uint16_t name_length = uint16_t(little(zip, at + 26, 2));
        uint16_t extra_length = uint16_t(little(zip, at + 28, 2));
        entries.push_back({zip.substr(at + 30, name_length), uint16_t(little(zip, at + 6, 2)),
                           uint16_t(little(zip, at + 8, 2))});
        at += 30 + name_length + extra_length + little(zip, at + 18, 4);
    }
    return entries;
}

enum class Kind { Folder, Text, Program, Archive };

struct ZipRow {
    const char* name;
    Kind kind;
};

// The FreeDOS layout, in the order the zip holds it.
const ZipRow zip_rows[] = {
    {"APPINFO/", Kind::Folder},
    {"APPINFO/ORVIK.LSM", Kind::Text},
    {"BIN/", Kind::Folder},
    {"BIN/ORVIK.COM", Kind::Program},
    {"DOC/", Kind::Folder},
    {"DOC/ORVIK/", Kind::Folder},
    {"DOC/ORVIK/LICENSE.TXT", Kind::Text},
    {"DOC/ORVIK/ORVIK.TXT", Kind::Text},
    {"SOURCE/", Kind::Folder},
    {"SOURCE/ORVIK/", Kind::Folder},
    {"SOURCE/ORVIK/SOURCES.ZIP", Kind::Archive},
};

std::string unzipped(const char* name)
{
    return shell("unzip -p '" ORVIK_ZIP "' '" + std::string(name) + "'").out;
}

// What DOS shows well: CR LF line ends, printable ASCII, 80 columns.
std::string text_fault(const std::string& text)
{
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            column = 0;
            ++i;
        } else if (c < 0x20 || c > 0x7e) {
            return "byte " + std::to_string(c) + " at offset " + std::to_string(i);
        } else if (++column > 80) {
            return "a line over 80 columns at offset " + std::to_string(i);
        }
    }
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0 ? "" : "no final CR LF";
}

TEST(DosPackage, EntriesAreWhatFreeDosInstallersRead)
{
    const std::vector<LocalEntry> entries = local_entries(slurp(ORVIK_ZIP));
    ASSERT_EQ(entries.size(), std::size(zip_rows));
    const std::regex dos_name("[A-Z0-9_-]{1,8}(\\.[A-Z0-9_-]{1,3})?");
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipRow& row = zip_rows[i];
        const LocalEntry& entry = entries[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(entry.name, row.name);
        EXPECT_EQ(entry.flags & 0x8, 0) << "sizes left to a data descriptor";
        EXPECT_TRUE(entry.method == 0 || entry.method == 8) << "method " << entry.method;
        std::string part;
        for (std::istringstream path(entry.name); std::getline(path, part, '/');)
            EXPECT_TRUE(std::regex_match(part, dos_name)) << "not an 8.3 name: " << part;

        switch (row.kind) {
        case Kind::Folder:
            break;
        case Kind::Text:
            EXPECT_EQ(text_fault(unzipped(row.name)), "");
            break;
        case Kind::Program: {
            const std::string com = unzipped(row.name);
            EXPECT_EQ(com, slurp(ORVIK_COM));
            EXPECT_LE(com.size(), 65280u);
            EXPECT_NE(com.substr(0, 2), "MZ") << "DOS would load it as an .EXE";
            break;
        }
        case Kind::Archive: {
            const Shell list = shell("unzip -p '" ORVIK_ZIP "' '" + std::string(row.name) +
                                     "' > '" PACKAGE_FOLDER "/sources.zip' && "
                                     "unzip -Z1 '" PACKAGE_FOLDER "/sources.zip'");
            EXPECT_EQ(list.status, 0) << list.out;
            EXPECT_NE(list.out.find("\nsrc/report.cpp\n"), std::string::npos) << list.out;
            break;
        }
        }
    }
}

TEST(DosPackage, LsmDescribesThePackage)
{
    EXPECT_EQ(unzipped("APPINFO/ORVIK.LSM"),
              "Begin3\r\n"
              "Title:          ORVIK\r\n"
              "Version:        1.25\r\n"
              "Entered-date:   2026-12-13\r\n"
              "Description:    Report the user-number mapping and the file search path\r\n"
              "Keywords:       environment, user number, search path, CPMPATH, PATH, report\r\n"
              "Author:         the ORVIK authors\r\n"
              "Maintained-by:  the ORVIK authors\r\n"
              "Platforms:      DOS (" ORVIK_CPU " or later)\r\n"
              "Copying-policy: MIT\r\n"
              "End\r\n");
}

// The package's manual and metadata say what its own program needs: the
// g++ build says it needs a 386 (its message is in the file), and so must
// ORVIK.TXT and the LSM; the 8086 build runs on every PC, and its manual
// says that. The package is named by its kind, and the manual names it.
TEST(DosPackage, ManualSaysWhatItsProgramNeeds)
{
    const std::string com = unzipped("BIN/ORVIK.COM");
    const std::string manual = unzipped("DOC/ORVIK/ORVIK.TXT");
    const std::string lsm = unzipped("APPINFO/ORVIK.LSM");
    ASSERT_FALSE(com.empty());
    const bool only_386 = com.find("ORVIK needs a 386 or later.") != std::string::npos;
    const std::string name = only_386 ? "ORVIK386.ZIP" : "ORVIK.ZIP";
    SCOPED_TRACE(only_386 ? "the g++ build, for a 386" : "the 8086 build");
    EXPECT_EQ(fs::path(ORVIK_ZIP).filename().string(), name);
    const size_t needs = manual.find("WHAT IT NEEDS");
    const size_t end = manual.find("INSTALLING");
    ASSERT_TRUE(needs != std::string::npos && end != std::string::npos);
    const std::string what_it_needs = manual.substr(needs, end - needs);
    const char* own = only_386 ? "  - A 386 or later" : "  - An 8086 or 8088 processor";
    const char* other = only_386 ? "  - An 8086 or 8088 processor" : "  - A 386 or later";
    EXPECT_NE(what_it_needs.find(own), std::string::npos) << what_it_needs;
    EXPECT_EQ(what_it_needs.find(other), std::string::npos) << what_it_needs;
    EXPECT_NE(lsm.find(only_386 ? "DOS (386 or later)" : "DOS (8086 or later)"), std::string::npos) << lsm;
    EXPECT_NE(manual.find("of the package " + name), std::string::npos) << "ORVIK.TXT does not name " << name;
}

TEST(DosPackage, RunsFromTheUnzippedTree)
{
    ASSERT_TRUE(dosbox_installed()) << "./test.sh installs dosbox";
    const fs::path folder = fs::path(PACKAGE_FOLDER) / "dosbox";
    fs::remove_all(folder);
    fs::create_directories(folder / "fdos");
    const Shell unzip = shell("unzip -q '" ORVIK_ZIP "' -d '" + (folder / "fdos").string() + "'");
    ASSERT_EQ(unzip.status, 0) << unzip.out;
    ASSERT_TRUE(run_dosbox(folder, "mount c \"" + (folder / "fdos").string() + "\"\n"
                                   "c:\n"
                                   "SET USER3=D:\\WORK\n"
                                   "SET CPMPATH=A:\\CPM\n"
                                   "BIN\\ORVIK.COM > REPORT.TXT\n"
                                   "exit\n"));
    EXPECT_EQ(slurp(folder / "fdos" / "REPORT.TXT"),
              BANNER_CRLF
              "\tUser  3 = D:\\WORK             \r\n"
              "Search path:   A:\\CPM, then\r\n"
              "               Z:\\\r\n"
              "\r\n");
}

// ---- the .deb

TEST(DebianPackage, HoldsTheProgramItsManualAndDebiansFiles)
{
    // Modes, owners, dates and paths; sizes change with the C library.
    const Shell list = shell("dpkg-deb -c '" ORVIK_DEB "' | awk '{ print $1, $2, $4, $5, $6 }'");
    ASSERT_EQ(list.status, 0) << list.out;
    EXPECT_EQ(list.out,
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/bin/\n"
              "-rwxr-xr-x root/root 2026-12-13 00:00 ./usr/bin/orvik\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/share/\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/share/doc/\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/share/doc/orvik/\n"
              "-rw-r--r-- root/root 2026-12-13 00:00 ./usr/share/doc/orvik/changelog.gz\n"
              "-rw-r--r-- root/root 2026-12-13 00:00 ./usr/share/doc/orvik/copyright\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/share/man/\n"
              "drwxr-xr-x root/root 2026-12-13 00:00 ./usr/share/man/man1/\n"
              "-rw-r--r-- root/root 2026-12-13 00:00 ./usr/share/man/man1/orvik.1.gz\n");

    const Shell fields = shell("dpkg-deb -f '" ORVIK_DEB "' Package Version Section Maintainer");
    EXPECT_EQ(fields.out,
              "Package: orvik\n"
              "Version: 1.25\n"
              "Section: utils\n"
              "Maintainer: ORVIK authors <orvik@example.org>\n");
    // Worked out from the binary: the C library, from the version whose
    // symbols it uses.
    const Shell depends = shell("dpkg-deb -f '" ORVIK_DEB "' Depends");
    EXPECT_TRUE(std::regex_match(depends.out, std::regex("libc6 \\(>= 2\\.[0-9]+\\)\n")))
        << depends.out;

    // Linked dynamically against the C library alone, hardened as Debian
    // builds, and stripped, .comment included.
    const Shell binary = shell("dpkg-deb --fsys-tarfile '" ORVIK_DEB "' | tar -xO ./usr/bin/orvik"
                               " > '" PACKAGE_FOLDER "/orvik' && readelf -lSd '" PACKAGE_FOLDER "/orvik'");
    ASSERT_EQ(binary.status, 0) << binary.out;
    for (const char* part : {"INTERP", "GNU_RELRO", "Flags: NOW PIE", "Shared library: [libc.so.6]"})
        EXPECT_NE(binary.out.find(part), std::string::npos) << part;
    for (const char* part : {".symtab", ".comment", ".debug", "libstdc++"})
        EXPECT_EQ(binary.out.find(part), std::string::npos) << part;
}

TEST(DebianPackage, LintianHasNothingToSay)
{
    const Shell lintian =
        shell("lintian --allow-root --display-info --fail-on error,warning '" ORVIK_DEB "'");
    EXPECT_EQ(lintian.status, 0);
    EXPECT_EQ(lintian.out, "");
}

TEST(DebianPackage, InstallsRunsAndRemovesCleanly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a package needs root";
    // Someone's own orvik is theirs: this test will not replace or remove it.
    const Shell installed = shell("dpkg-query -W -f '${Status}' orvik");
    ASSERT_TRUE(installed.status != 0 || installed.out.find("not-installed") != std::string::npos)
        << "a package orvik is installed already; remove it to run this test";

    const Shell install = shell("dpkg -i '" ORVIK_DEB "'");
    ASSERT_EQ(install.status, 0) << install.out;
    const Shell report = shell("env -i USER3='D:\\WORK' PATH=/usr/bin:/bin orvik");
    const Shell manual = shell("man -w orvik");
    const Shell remove = shell("dpkg --purge orvik");

    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.out,
              BANNER
              "\tUser  3 = D:\\WORK             \n"
              "Search path is /usr/bin:/bin\n");
    EXPECT_EQ(manual.out, "/usr/share/man/man1/orvik.1.gz\n");
    EXPECT_EQ(remove.status, 0) << remove.out;
    for (const char* path : {"/usr/bin/orvik", "/usr/share/man/man1/orvik.1.gz",
                             "/usr/share/doc/orvik"})
        EXPECT_FALSE(fs::exists(path)) << path << " is left behind";
    EXPECT_NE(shell("dpkg-query -W -f '${Status}' orvik").status, 0) << "dpkg still knows orvik";
}

}  // namespace
