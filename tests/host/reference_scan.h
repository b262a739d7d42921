// The plainest possible lookup in an environment block, as the oracle the
// DOS layer's scan is held to: split the block into entries, take the first
// that is the name followed by '='.
#pragma once

#include <cstddef>
#include <string_view>

// Offset of the value within block, or npos when the name is absent.
inline size_t reference_scan(std::string_view block, std::string_view name)
{
    size_t start = 0;
    while (start < block.size() && block[start] != '\0') {
        size_t end = block.find('\0', start);
        std::string_view entry = block.substr(start, end - start);
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
            entry[name.size()] == '=')
            return start + name.size() + 1;
        start = end + 1;
    }
    return std::string_view::npos;
}

// The same as a pointer to the value inside block, or nullptr: what a
// lookup in block must give.
inline const char* reference_value(std::string_view block, std::string_view name)
{
    size_t at = reference_scan(block, name);
    return at == std::string_view::npos ? nullptr : block.data() + at;
}
