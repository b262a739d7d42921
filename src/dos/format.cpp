// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". print's text goes to output.cpp, format_into's
// into its caller's buffer.
//
// On an 8088 the report's 70-odd calls are most of ORVIK's time: so texts
// are copied to their ends without being measured first, the format's own
// text once, as it is scanned, and numbers below 100 need no division.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

// Where format_into's text goes while it runs, as it is, cut at
// capture_end; nullptr while print's goes to standard output.
char* capture_at;
char* capture_end;

// What put_text does, into the capture: the text as it is, to its NUL or
// its first stop byte, which is '%' or NUL as put_text takes it; where it
// stopped.
const char* capture(const char* text, char stop)
{
    char* to = capture_at;
    char* const end = capture_end;
    for (char c; (c = *text) != '\0' && c != stop; ++text)
        if (to != end)   // else cut: the rest is passed over
            *to++ = c;
    capture_at = to;
    return text;
}

const char* put(const char* text, char stop)
{
    return capture_at ? capture(text, stop) : put_text(text, stop);
}

// As wide as the report's widest field: its padding is one text each.
const char blanks[] = "                    ";

void pad(unsigned count)
{
    const unsigned most = sizeof blanks - 1;
    for (; count > most; count -= most)
        put(blanks, '\0');
    put(blanks + most - count, '\0');
}

// n in decimal, written backwards to end: where it begins. A division is
// among an 8088's dearest instructions, and the report's numbers, 1 to 32,
// need none: the tens are counted off. (What the divisions leave is 10 or more.)
char* decimal(char* end, int n)
{
    unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
    while (magnitude >= 100) {
        unsigned rest = magnitude / 10;
        *--end = char('0' + (magnitude - rest * 10));
        magnitude = rest;
    }
    char tens = '0';
    for (; magnitude >= 10; magnitude -= 10)
        ++tens;
    *--end = char('0' + magnitude);
    if (tens != '0')
        *--end = tens;
    if (n < 0)
        *--end = '-';
    return end;
}

void vformat(const char* f, va_list args)
{
    while (*f != '\0') {
        if (*f != '%') {
            f = put(f, '%');   // the format's own text
            continue;
        }
        const bool left = *++f == '-';
        if (left)
            ++f;
        unsigned width = 0;
        for (unsigned digit; (digit = unsigned(*f - '0')) <= 9; ++f)
            width = (width << 3) + (width << 1) + digit;   // times ten: an 8088's MUL takes 130 clocks

        // A value's length is not needed where nothing is padded before
        // it: the copy stops at its NUL, and a value of 32,000 bytes is not
        // read once more to measure it.
        char digits[12];   // "-2147483648"
        const char* text;
        unsigned length = 0;
        const char conversion = *f;
        if (conversion == 'd') {   // first: the report's most frequent
            digits[sizeof digits - 1] = '\0';
            text = decimal(digits + sizeof digits - 1, va_arg(args, int));
            length = unsigned(digits + sizeof digits - 1 - text);
        } else if (conversion == 's') {
            text = va_arg(args, const char*);
            if (width != 0 && !left)
                length = unsigned(end_of(text) - text);
        } else if (conversion == '\0') {
            return;
        } else {   // any other character stands for itself, unpadded
            digits[0] = conversion;
            digits[1] = '\0';
            put(digits, '\0');
            ++f;
            continue;
        }
        ++f;
        if (!left && width > length)
            pad(width - length);
        length = unsigned(put(text, '\0') - text);
        if (left && width > length)
            pad(width - length);
    }
}

}  // namespace

void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
}

void format_into(char* buf, size_t size, const char* format, ...)
{
    if (size == 0)
        return;
    capture_at = buf;
    capture_end = buf + size - 1;
    va_list args;
    va_start(args, format);
    vformat(format, args);
    va_end(args);
    *capture_at = '\0';
    capture_at = nullptr;
}
