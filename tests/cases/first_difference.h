// Where two byte strings part, in a few lines: the first byte that differs,
// some 40 bytes either side of it in each, and both lengths, so that a
// failing comparison of 32,000-byte reports says where and why without
// printing them whole.
#pragma once

#include <cstdio>
#include <string>

// bytes, with what a terminal would not show written as C escapes.
inline std::string shown(const std::string& bytes)
{
    std::string text;
    for (char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\\' || c == '"')
            text += std::string("\\") + c;
        else if (u < 0x20 || u > 0x7e) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            text += hex;
        } else
            text += c;
    }
    return text;
}

// Empty when got is wanted; otherwise the offset of the first byte that
// differs, the lengths, and each string about that offset.
inline std::string first_difference(const std::string& got, const std::string& wanted)
{
    if (got == wanted)
        return "";
    size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at])
        ++at;
    constexpr size_t around = 40;
    const size_t from = at > around ? at - around : 0;
    auto near = [&](const std::string& s) {
        const std::string before = s.substr(from, at - from);
        const std::string after = at < s.size() ? s.substr(at, around) : "";
        return std::string(from > 0 ? "..." : "") + "\"" + shown(before) + "\" | \"" + shown(after) + "\"" +
               (at + around < s.size() ? "..." : "");
    };
    return "the bytes differ at offset " + std::to_string(at) + "; got " + std::to_string(got.size()) +
           " bytes, wanted " + std::to_string(wanted.size()) + "\n  got    " + near(got) + "\n  wanted " +
           near(wanted);
}
