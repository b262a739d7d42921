// Proves that a .COM holds 8086 instructions only, since no emulator at hand
// runs a strict 8086: binutils' objdump disassembles all of its code as
// 8086 code, and every instruction is held to what an 8086 has.
//
//   cpu_check NAME.COM [NAME.map]
//
// With wlink's map, the code is the _TEXT segment, from 100h to its end,
// and every symbol in it must begin an instruction, so that the linear
// disassembly is the one the CPU follows. Without a map the whole file is
// taken for code. Prints each instruction an 8086 lacks and exits 1 if
// there is one, 0 otherwise.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the 186, 286 and 386 added, by the first byte after any prefixes an
// 8086 has (REP, LOCK, segment overrides): PUSHA, POPA, BOUND; PUSH and IMUL
// with an immediate; INS, OUTS; shifts by an immediate count; ENTER, LEAVE;
// the 0Fh two-byte opcodes. And the 386's own prefixes: operand size,
// address size, FS and GS.
bool added_after_8086(unsigned opcode)
{
    return (opcode >= 0x60 && opcode <= 0x62) || opcode == 0x68 || opcode == 0x69 ||
           opcode == 0x6a || opcode == 0x6b || (opcode >= 0x6c && opcode <= 0x6f) ||
           opcode == 0xc0 || opcode == 0xc1 || opcode == 0xc8 || opcode == 0xc9 || opcode == 0x0f ||
           opcode == 0x66 || opcode == 0x67 || opcode == 0x64 || opcode == 0x65;
}

bool prefix_8086(unsigned byte)
{
    return byte == 0xf0 || byte == 0xf2 || byte == 0xf3 || byte == 0x26 || byte == 0x2e ||
           byte == 0x36 || byte == 0x3e;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: cpu_check NAME.COM [NAME.map]\n");
        return 2;
    }
    const std::string com = argv[1];
    std::ifstream file(com, std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(stderr, "cpu_check: cannot read %s\n", com.c_str());
        return 2;
    }
    unsigned end = 0x100 + unsigned(file.tellg());
    std::set<unsigned> symbols;
    if (argc == 3) {
        std::ifstream map(argv[2]);
        const std::regex text_segment(R"(^_TEXT\s+CODE\s+\S+\s+0000:0000\s+([0-9a-f]{8}))");
        const std::regex symbol(R"(^0000:([0-9a-f]{4})\S*\s+(.*)$)");
        std::vector<std::pair<unsigned, std::string>> all;
        std::smatch m;
        bool found = false;
        for (std::string line; std::getline(map, line);) {
            if (std::regex_search(line, m, text_segment)) {
                end = unsigned(std::stoul(m[1], nullptr, 16));
                found = true;
            } else if (std::regex_search(line, m, symbol)) {
                all.emplace_back(unsigned(std::stoul(m[1], nullptr, 16)), m[2]);
            }
        }
        if (!found) {
            std::fprintf(stderr, "cpu_check: no _TEXT segment in %s\n", argv[2]);
            return 2;
        }
        for (const auto& [address, name] : all)
            if (address >= 0x100 && address < end)
                symbols.insert(address);
    }

    std::ostringstream command;
    command << "objdump -D -b binary -m i8086 --adjust-vma=0x100 --start-address=0x100"
            << " --stop-address=" << end << " '" << com << "'";
    std::istringstream listing(run(command.str()));
    const std::regex instruction(R"(^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$)");
    unsigned instructions = 0;
    unsigned faults = 0;
    std::set<unsigned> starts;
    std::smatch m;
    for (std::string line; std::getline(listing, line);) {
        if (!std::regex_search(line, m, instruction))
            continue;
        unsigned address = unsigned(std::stoul(m[1], nullptr, 16));
        std::istringstream bytes(m[2]);
        std::vector<unsigned> code;
        for (std::string byte; bytes >> byte;)
            code.push_back(unsigned(std::stoul(byte, nullptr, 16)));
        // objdump continues a long instruction on a line with no text.
        if (m[3].str().empty() && !starts.empty())
            continue;
        starts.insert(address);
        ++instructions;
        size_t at = 0;
        while (at < code.size() && prefix_8086(code[at]))
            ++at;
        bool bad = m[3].str().find("(bad)") != std::string::npos;
        if (bad || (at < code.size() && added_after_8086(code[at]))) {
            std::printf("  %04x: %s %s\n", address, m[2].str().c_str(), m[3].str().c_str());
            ++faults;
        }
    }
    for (unsigned symbol : symbols)
        if (!starts.count(symbol)) {
            std::printf("  %04x: a symbol inside an instruction\n", symbol);
            ++faults;
        }
    std::printf("%s: %u instructions from 0100h to %04xh, %zu symbols at their starts, "
                "%u an 8086 lacks\n",
                com.c_str(), instructions, end, symbols.size(), faults);
    return faults == 0 && instructions != 0 ? 0 : 1;
}
