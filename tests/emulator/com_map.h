// What the linker's map of a .COM says of its code: where the code ends
// and where each symbol in it lies. Reads wlink's map (the _TEXT segment)
// and GNU ld's (the .text section).
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

// The code runs from 100h to end.
struct Code {
    unsigned end = 0;
    std::map<unsigned, std::string> symbols;
};

inline bool read_map(const char* path, Code& code)
{
    std::ifstream map(path);
    const std::regex wlink_text(R"(^_TEXT\s+CODE\s+\S+\s+0000:0000\s+([0-9a-f]{8}))");
    const std::regex wlink_symbol(R"(^0000:([0-9a-f]{4})\S*\s+(.*)$)");
    const std::regex ld_text(R"(^\.text\s+0x([0-9a-f]+)\s+0x([0-9a-f]+))");
    const std::regex ld_symbol(R"(^\s+0x([0-9a-f]+)\s+([A-Za-z_][A-Za-z0-9_.$]*)\s*$)");

    std::vector<std::pair<unsigned, std::string>> all;
    std::smatch m;
    for (std::string line; std::getline(map, line);) {
        if (std::regex_search(line, m, wlink_text)) {
            code.end = unsigned(std::stoul(m[1], nullptr, 16));
        } else if (std::regex_search(line, m, ld_text)) {
            code.end = unsigned(std::stoul(m[1], nullptr, 16) + std::stoul(m[2], nullptr, 16));
        } else if (std::regex_search(line, m, wlink_symbol) || std::regex_search(line, m, ld_symbol)) {
            all.emplace_back(unsigned(std::stoul(m[1], nullptr, 16)), m[2]);
        }
    }
    for (const auto& [address, name] : all)
        if (address >= 0x100 && address < code.end)
            code.symbols.emplace(address, name);
    return code.end > 0x100;
}

// Where the code ends (as Code's end): wlink's _TEXT segment or GNU ld's
// .text section; 0 when the map gives neither. Without <regex>, as below.
inline unsigned code_end_in_map(const char* path)
{
    std::ifstream map(path);
    for (std::string line; std::getline(map, line);) {
        unsigned start = 0;
        unsigned length = 0;
        if (std::sscanf(line.c_str(), "_TEXT CODE DGROUP 0000:%x %x", &start, &length) == 2)
            return start + length;
        if (std::sscanf(line.c_str(), ".text 0x%x 0x%x", &start, &length) == 2)
            return start + length;
    }
    return 0;
}

// Where the symbol name lies in wlink's map or GNU ld's; 0 when the map
// does not give it. Without <regex>, as below.
inline unsigned symbol_in_map(const char* path, const std::string& name)
{
    std::ifstream map(path);
    for (std::string line; std::getline(map, line);) {
        unsigned offset = 0;
        char found[64] = "";
        if ((std::sscanf(line.c_str(), "0000:%x%*[*+ ]%63s", &offset, found) == 2 ||
             std::sscanf(line.c_str(), " 0x%x %63s", &offset, found) == 2) &&
            found == name)
            return offset;
    }
    return 0;
}

// Where the data ends, which the start-up clears and above which the copy
// of the environment goes: wlink's empty last segment, _BSSEND, or GNU
// ld's __bss_end; 0 when the map gives neither. Without <regex>, which g++
// 12 warns about under the sanitizers.
inline unsigned data_end_in_map(const char* path)
{
    std::ifstream map(path);
    for (std::string line; std::getline(map, line);) {
        unsigned segment = 0;
        unsigned offset = 0;
        if (std::sscanf(line.c_str(), "_BSSEND BSS DGROUP %x:%x", &segment, &offset) == 2)
            return segment * 16 + offset;
        if (line.find("__bss_end = .") != std::string::npos &&
            std::sscanf(line.c_str(), " 0x%x", &offset) == 1)
            return offset;
    }
    return 0;
}
