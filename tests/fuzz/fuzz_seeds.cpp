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
// it, the memory (FFh for SP = FFFEh, 00h for the lowest SP), then the
// entries between NULs.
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
        if (shape.lowest_stack) {
            ok = write_seed(folder + "/" + shape.name, to, least_memory, shape.env) && ok;
            continue;
        }
        ok = write_seed(folder + "/" + shape.name, to, all_memory, shape.env) && ok;
        ok = write_seed(folder + "/" + shape.name + "AtTheLowestStack", to, least_memory, shape.env) && ok;
    }

    // The full report, then the dearest filler of each kind: entries the
    // pass must look at closely, after all 34 names; or, after the first
    // 33, a PATH of the bytes the output looks at.
    const std::vector<std::string> first_33(all_32_short.begin(), all_32_short.end() - 1);
    const size_t value = shape_size - environment_block(first_33).size() - sizeof "PATH=";
    struct Filler {
        const char* name;
        std::vector<std::string> env;
        char to;
    };
    const Filler fillers[] = {
        {"ThenUser1WithoutEquals", repeated({"USER1"}, shape_size, all_32_short), file},
        {"ThenPathAgain", repeated({"PATH="}, shape_size, all_32_short), file},
        {"ThenUser10Again", repeated({"USER10="}, shape_size, all_32_short), file},
        {"ThenOneByteEntries", repeated({"P"}, shape_size, all_32_short), file},
        {"ThenPathOfLineFeeds", repeated({"PATH=" + std::string(value, '\n')}, shape_size, first_33), file},
        {"ThenPathOfCtrlZ", repeated({"PATH=" + std::string(value, '\x1a')}, shape_size, first_33),
         cooked_console},
        {"ThenPathOfControlBytesAndCtrlZ",
         repeated({"PATH=" + repeat("\x01\x1a", value / 2)}, shape_size, first_33), file},
    };
    for (const Filler& f : fillers)
        for (char memory : {all_memory, least_memory}) {
            const std::string name = std::string("FullReport") + f.name +
                                     (memory == least_memory ? "AtTheLowestStack" : "");
            ok = write_seed(folder + "/" + name, f.to, memory, f.env) && ok;
        }
    return ok ? 0 : 1;
}
