// Proves that a .COM holds 8086 instructions only, since no emulator at hand
// runs a strict 8086: binutils' objdump disassembles all of its code as
// 8086 code, and every instruction is held to what an 8086 has.
//
//   cpu_check NAME.COM NAME.map
//   cpu_check --386-in SYMBOL NAME.COM NAME.map
//
// The linker's map bounds the code (from 100h to the end of _TEXT or
// .text), and every symbol in it must begin an instruction, so that the
// linear disassembly is the one the CPU follows. Prints each instruction an
// 8086 lacks and exits 1 if there is one, 0 otherwise.
//
// With --386-in, the check shows it can see what it looks for: it exits 0
// only when the function SYMBOL holds a 66h-prefixed (32-bit) instruction,
// which it prints, and 1 when it does not.
//
// Either way a missing file, a map without the code's bounds, or an
// objdump that cannot be run exits 2.
#include "com_map.h"
#include "cpu_8086.h"

#include <cstdio>
#include <fstream>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The standard output of command, and whether it ran and exited with 0.
bool run(const std::string& command, std::string& out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    return pclose(pipe) == 0;
}

struct Instruction {
    unsigned address;
    std::vector<unsigned> bytes;
    std::string text;
};

// objdump's 8086 disassembly of the bytes from..to of com, loaded at 100h.
bool disassemble(const std::string& com, unsigned from, unsigned to,
                 std::vector<Instruction>& instructions)
{
    std::ostringstream command;
    command << "objdump -D -b binary -m i8086 --adjust-vma=0x100 --start-address=" << from
            << " --stop-address=" << to << " '" << com << "'";
    std::string out;
    if (!run(command.str(), out))
        return false;
    std::istringstream listing(out);
    const std::regex instruction(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$)");
    std::smatch m;
    for (std::string line; std::getline(listing, line);) {
        if (!std::regex_search(line, m, instruction))
            continue;
        Instruction i{unsigned(std::stoul(m[1], nullptr, 16)), {}, m[3]};
        std::istringstream bytes(m[2]);
        for (std::string byte; bytes >> byte;)
            i.bytes.push_back(unsigned(std::stoul(byte, nullptr, 16)));
        // objdump continues a long instruction on a line with no text.
        if (i.text.empty() && !instructions.empty()) {
            instructions.back().bytes.insert(instructions.back().bytes.end(), i.bytes.begin(),
                                             i.bytes.end());
            continue;
        }
        instructions.push_back(i);
    }
    return !instructions.empty();
}

std::string show(const Instruction& i)
{
    std::ostringstream line;
    line << std::hex << std::setfill('0') << std::setw(4) << i.address << ":";
    for (unsigned byte : i.bytes)
        line << ' ' << std::setw(2) << byte;
    return line.str() + "  " + i.text;
}

// Every instruction from 100h to the end of the code is one an 8086 has, and
// every symbol starts an instruction.
int only_8086(const std::string& com, const Code& code)
{
    std::vector<Instruction> instructions;
    if (!disassemble(com, 0x100, code.end, instructions)) {
        std::fprintf(stderr, "cpu_check: objdump could not disassemble %s\n", com.c_str());
        return 2;
    }
    unsigned faults = 0;
    std::set<unsigned> starts;
    for (const Instruction& i : instructions) {
        starts.insert(i.address);
        size_t at = 0;
        while (at < i.bytes.size() && prefix_8086(i.bytes[at]))
            ++at;
        if (i.text.find("(bad)") != std::string::npos ||
            (at < i.bytes.size() && added_after_8086(i.bytes[at]))) {
            std::printf("  %s\n", show(i).c_str());
            ++faults;
        }
    }
    for (const auto& [address, name] : code.symbols)
        if (!starts.count(address)) {
            std::printf("  %04x: %s starts inside an instruction\n", address, name.c_str());
            ++faults;
        }
    std::printf("%s: %zu instructions from 0100h to %04xh, %zu symbols, %u faults\n",
                com.c_str(), instructions.size(), code.end, code.symbols.size(), faults);
    return faults == 0 ? 0 : 1;
}

// The function named symbol holds an instruction with the 386's operand-size
// prefix: what the 8086 check must refuse, where it must be.
int has_386_code(const std::string& com, const Code& code, const std::string& symbol)
{
    auto at = code.symbols.begin();
    while (at != code.symbols.end() && at->second != symbol)
        ++at;
    if (at == code.symbols.end()) {
        std::fprintf(stderr, "cpu_check: no %s in the code\n", symbol.c_str());
        return 2;
    }
    const unsigned from = at->first;
    const unsigned to = ++at == code.symbols.end() ? code.end : at->first;
    std::vector<Instruction> instructions;
    if (!disassemble(com, from, to, instructions)) {
        std::fprintf(stderr, "cpu_check: objdump could not disassemble %s\n", com.c_str());
        return 2;
    }
    for (const Instruction& i : instructions)
        if (i.bytes[0] == 0x66) {
            std::printf("%s: %s+%xh: %s\n", com.c_str(), symbol.c_str(), i.address - from,
                        show(i).c_str());
            return 0;
        }
    std::printf("%s: no 66h-prefixed instruction in %s (%04xh to %04xh)\n", com.c_str(),
                symbol.c_str(), from, to);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool expect_386 = argc == 5 && std::string(argv[1]) == "--386-in";
    if (argc != 3 && !expect_386) {
        std::fprintf(stderr, "usage: cpu_check NAME.COM NAME.map\n"
                             "       cpu_check --386-in SYMBOL NAME.COM NAME.map\n");
        return 2;
    }
    const std::string com = argv[argc - 2];
    const char* map = argv[argc - 1];
    if (!std::ifstream(com, std::ios::binary)) {
        std::fprintf(stderr, "cpu_check: cannot read %s\n", com.c_str());
        return 2;
    }
    Code code;
    if (!read_map(map, code)) {
        std::fprintf(stderr, "cpu_check: no code segment in %s\n", map);
        return 2;
    }
    return expect_386 ? has_386_code(com, code, argv[2]) : only_8086(com, code);
}
