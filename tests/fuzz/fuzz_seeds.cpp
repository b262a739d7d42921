// Writes the first corpus of fuzz_orvik_com: every environment the DOS
// benchmark carries (bench_shapes.h), the dearest blocks known, each with
// all the memory DOS can give and with the least the program runs with;
// and the report of all 34 names followed by each of the dearest fillers,
// so that the fuzzer starts from the blocks whose fixed and whose cost a
// byte are highest together, rather than from nothing, and so that
// libFuzzer lets its inputs grow to the size of a full DOS environment.
//
//   fuzz_seeds FOLDER
//
// Each file is an input as fuzz_orvik_com reads one: where standard output
// goes (a file, or a console in cooked mode), a disk with room for all of
// it, the memory (FFh for the block DOS gives at its prompt, 00h for the
// lowest SP, A0h and 80h for DOSBox's way at the smallest block and one
// paragraph less), then the entries between NULs.
#include "bench_shapes.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char file = 0;               // Stdout::File
const char cooked_console = 2;     // Stdout::CookedConsole
const char all_memory = '\xff';
const char least_memory = '\x00';
// DOSBox's way: SP at FFFEh, the smallest block that gives the report, or
// one paragraph less.
const char smallest_block = '\xa0';
const char too_small_block = '\x80';

bool write_seed(const std::string& path, char to, char memory, const std::vector<std::string>& env)
{
    std::string input;
    input += to;
    input += "\xff\xff";   // room from 8000h up: all it needs
    input += memory;
    for (const std::string& entry : env)
        input += entry + '\0';
    std::ofstream out(path, std::ios::binary);
    out << input;
    if (!out)
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const Shape& shape : bench_shapes()) {
        const char to = shape.console ? cooked_console : file;
        ok = write_seed(folder + "/" + shape.name, to, all_memory, shape.env) && ok;
        ok = write_seed(folder + "/" + shape.name + "AtTheLowestStack", to, least_memory, shape.env) && ok;
    }

    // The full report, with empty values, whose padding is its dearest,
    // and the dearest filler of each kind: entries the pass must look at
    // closely, before the last name, so that the pass cannot end before
    // them; or a last value of the bytes the output looks at.
    std::vector<std::string> users;
    for (int n = 1; n <= 32; ++n)
        users.push_back("USER" + std::to_string(n) + "=");
    auto pass_filler = [&](const std::string& entry) {
        std::vector<std::string> env = users;
        env.push_back("PATH=x");
        env = repeated({entry}, shape_size - sizeof "CPMPATH=y", env);
        env.push_back("CPMPATH=y");
        return env;
    };
    auto value_filler = [&](const std::string& unit) {
        std::vector<std::string> env = users;
        env.push_back("CPMPATH=y");
        const size_t value = shape_size - environment_block(env).size() - sizeof "PATH=";
        env.push_back("PATH=" + repeat(unit, value / unit.size()));
        return env;
    };
    struct Filler {
        const char* name;
        std::vector<std::string> env;
        char to;
    };
    const Filler fillers[] = {
        {"ThenUser1WithoutEquals", pass_filler("USER1"), file},
        {"ThenPathAgain", pass_filler("PATH="), file},
        {"ThenUser10Again", pass_filler("USER10="), file},
        {"ThenOneByteEntries", pass_filler("P"), file},
        {"ThenPathOfLineFeeds", value_filler("\n"), file},
        {"ThenPathOfCtrlZ", value_filler("\x1a"), cooked_console},
        {"ThenPathOfControlBytesAndCtrlZ", value_filler("\x01\x1a"), file},
    };
    struct Memory {
        char choice;
        const char* name;
    };
    const Memory memories[] = {{all_memory, ""},
                               {least_memory, "AtTheLowestStack"},
                               {smallest_block, "InDosBoxsSmallestBlock"},
                               {too_small_block, "InABlockTooSmall"}};
    for (const Filler& f : fillers)
        for (const Memory& memory : memories) {
            const std::string name = std::string("FullReport") + f.name + memory.name;
            ok = write_seed(folder + "/" + name, f.to, memory.choice, f.env) && ok;
        }
    return ok ? 0 : 1;
}
