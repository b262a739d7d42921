// libFuzzer target for the DOS layer's runtime, with the host as oracle:
// format_into and print against snprintf over formats of the conversions the
// report uses, and find_entry and lookup against the reference scan over any
// block and name; and print's calls to the machine side against a model of
// what they may cost.
#include "dos_host.h"
#include "runtime.h"
#include "platform.h"
#include "first_difference.h"
#include "reference_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

struct Input {
    const uint8_t* at;
    const uint8_t* end;

    uint8_t byte() { return at < end ? *at++ : 0; }
    int32_t number()
    {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n = n << 8 | byte();
        return int32_t(n);
    }
    std::string text(size_t most, bool percent_doubled)
    {
        std::string t;
        for (size_t n = byte() % (most + 1); n > 0 && at < end; --n) {
            char c = char(byte());
            if (c == '\0')
                continue;
            t += c;
            if (c == '%' && percent_doubled)
                t += '%';
        }
        return t;
    }
};

// One conversion: %d or %s, perhaps with '-' and a width.
std::string conversion(Input& in, char kind)
{
    uint8_t b = in.byte();
    std::string c = "%";
    if (b & 1)
        c += '-';
    if (b & 2)
        c += std::to_string((b >> 2) % 32);
    return c + kind;
}

void check_format(Input& in)
{
    uint8_t shape = in.byte();
    char first = shape & 1 ? 's' : 'd';
    char second = shape & 2 ? 's' : 'd';
    std::string format = in.text(8, true) + conversion(in, first) + in.text(8, true) +
                         conversion(in, second) + in.text(8, true);
    size_t size = 1 + in.byte() % 120;
    int32_t n1 = in.number(), n2 = in.number();
    std::string s1 = in.text(40, false), s2 = in.text(40, false);

    char ours[128], host[128];
    std::memset(ours, 0x7e, sizeof ours);
    std::memset(host, 0x7e, sizeof host);
    const char* f = format.c_str();
    switch (shape & 3) {
    case 0:
        format_into(ours, size, f, n1, n2);
        std::snprintf(host, size, f, n1, n2);
        break;
    case 1:
        format_into(ours, size, f, s1.c_str(), n2);
        std::snprintf(host, size, f, s1.c_str(), n2);
        break;
    case 2:
        format_into(ours, size, f, n1, s2.c_str());
        std::snprintf(host, size, f, n1, s2.c_str());
        break;
    default:
        format_into(ours, size, f, s1.c_str(), s2.c_str());
        std::snprintf(host, size, f, s1.c_str(), s2.c_str());
        break;
    }
    if (std::memcmp(ours, host, sizeof ours) != 0) {
        std::fprintf(stderr, "format \"%s\" size %zu: \"%.*s\" but snprintf \"%.*s\"\n", f, size,
                     int(size), ours, int(size), host);
        std::abort();
    }
}

// Bytes from F8h up stand for the pieces of the names the report asks for,
// which random bytes would hardly ever spell.
constexpr const char* pieces[] = {"USER", "CPMPATH", "PATH", "USER1", "USER10", "USER32", "=",
                                  "0"};

std::string expanded(std::string_view raw)
{
    std::string text;
    for (char c : raw) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0xf8)
            text += pieces[b - 0xf8];
        else
            text += c;
    }
    return text;
}

void expect_found(const char* what, const std::string& block, const std::string& name,
                  const char* found)
{
    if (found != reference_value(block, name)) {
        std::fprintf(stderr, "%s for \"%s\" disagrees with the reference\n", what, name.c_str());
        std::abort();
    }
}

// find_entry, and lookup with its one pass, on a block made of the rest of
// the input, repeated up to 16 times to reach the sizes DOS holds.
void check_scan(Input& in)
{
    std::string name = expanded(in.text(8, false));
    int copies = 1 + in.byte() % 16;
    std::string body = expanded({reinterpret_cast<const char*>(in.at), size_t(in.end - in.at)});
    std::string block;
    for (int i = 0; i < copies; ++i)
        block += body;
    block += std::string(2, '\0');   // a block always ends with an empty entry

    expect_found("find_entry", block, name, find_entry(block.c_str(), name.c_str()));

    forget_environment();
    host_disk.environment = block;
    const std::string& placed = host_disk.environment;
    for (const char* wanted : {"USER1", "USER10", "USER32", "CPMPATH", "PATH"})
        expect_found("lookup", placed, wanted, lookup(wanted));
    expect_found("lookup", placed, name, lookup(name.c_str()));
}

// print to a file or to a console in cooked mode, with free memory of any
// size from the least the start-up leaves (least_buffered) to 1 KiB past
// the most the output takes (most_buffered): snprintf's text with each LF
// as CR LF (and on
// the console no Ctrl-Z), however the value splits into stretches at its
// LFs and Ctrl-Zs. Printed up to 64 times before the report ends, so that
// the buffer fills at any byte of it, an LF's CR LF among them.
//
// And the calls the runtime makes to the machine side, held to what the
// output promises: a call of copy_text ends a text, stops at the first
// Ctrl-Z, or runs out of the room it was given and is followed by a
// write; each write but the last takes about half the buffer or more; and
// no byte of text is taken twice. A call or a write for each few bytes
// fails it.
void check_print(Input& in)
{
    const bool console = in.byte() & 1;
    const size_t free = least_buffered + (size_t(in.byte()) << 8 | in.byte()) % (most_buffered + 1024 - least_buffered);
    std::string format = in.text(6, true) + conversion(in, 's') + in.text(6, true);
    std::string value = expanded(in.text(200, false));
    const size_t copies = 1 + in.byte() % 64;
    std::string host(size_t(std::snprintf(nullptr, 0, format.c_str(), value.c_str())) + 1, '\0');
    std::snprintf(host.data(), host.size(), format.c_str(), value.c_str());
    std::string once;
    for (const char* c = host.c_str(); *c; ++c) {
        if (*c == '\x1a' && console)
            continue;
        if (*c == '\n')
            once += '\r';
        once += *c;
    }
    forget_output();
    host_disk.handle1.clear();
    host_disk.write_sizes.clear();
    host_disk.device_info = console ? 0x80d3 : 0;
    host_disk.free_size = free;
    host_disk.copy_calls = 0;
    host_disk.copy_bytes = 0;
    std::string expected;
    for (size_t i = 0; i < copies; ++i) {
        print(format.c_str(), value.c_str());
        expected += once;
    }
    end_output();
    if (host_disk.handle1 != expected) {
        std::fprintf(stderr, "print \"%s\" of a %zu-byte value, %zu times, disagrees with snprintf: %s\n",
                     shown(format).c_str(), value.size(), copies, first_difference(host_disk.handle1, expected).c_str());
        std::abort();
    }

    // A print's texts, each put in one call unless a write comes between:
    // its format's own text before and after the conversion, two more for
    // each "%%" (the text before it, and the '%'), the value and its
    // padding (two texts past 20 blanks). And once a run, the first Ctrl-Z.
    const size_t percents = size_t(std::count(format.begin(), format.end(), '%'));
    const size_t texts = copies * (5 + (percents - 1)) + 1;
    const size_t buffer = free < most_buffered ? free : most_buffered;
    const size_t half = buffer / 2 - 2;
    const size_t writes = host_disk.write_sizes.size();
    const size_t text_bytes = copies * (format.size() + value.size() + 32);
    if (writes > expected.size() / half + 1 || host_disk.copy_calls > texts + writes ||
        host_disk.copy_bytes > text_bytes) {
        std::fprintf(stderr,
                     "print \"%s\" of a %zu-byte value, %zu times, to a %s, with %zu bytes free, a buffer of "
                     "%zu (most_buffered %u): %zu bytes in %zu writes, %zu calls of copy_text taking %zu "
                     "bytes; at most %zu writes (each but the last half the buffer, less 2), %zu calls "
                     "and %zu bytes\n",
                     format.c_str(), value.size(), copies, console ? "console" : "file", free, buffer, most_buffered,
                     expected.size(), writes, host_disk.copy_calls, host_disk.copy_bytes,
                     expected.size() / half + 1, texts + writes, text_bytes);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, data + size};
    switch (in.byte() % 3) {
    case 0:
        check_format(in);
        break;
    case 1:
        check_scan(in);
        break;
    default:
        check_print(in);
        break;
    }
    return 0;
}
