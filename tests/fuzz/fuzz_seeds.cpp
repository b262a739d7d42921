// Writes the first corpus of fuzz_orvik_com: every environment the DOS
// benchmark carries (bench_shapes.h), the dearest blocks known, so that the
// fuzzer starts from them rather than from nothing, and so that libFuzzer
// lets its inputs grow to the size of a full DOS environment.
//
//   fuzz_seeds FOLDER
//
// Each file is an input as fuzz_orvik_com reads one: where standard output
// goes (a file, or a console where the shape says so), a disk with room for
// all of it, then the entries between NULs.
#include "bench_shapes.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    for (const Shape& shape : bench_shapes()) {
        std::string input;
        input += char(shape.console ? 2 : 0);   // Stdout::CookedConsole or Stdout::File
        input += "\xff\xff";                     // room from 8000h up: all it needs
        for (const std::string& entry : shape.env)
            input += entry + '\0';
        const std::string path = std::string(argv[1]) + "/" + shape.name;
        std::ofstream file(path, std::ios::binary);
        file << input;
        if (!file) {
            std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
