// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". All of it goes through output.cpp, which
// format_into redirects into its buffer.
//
// On an 8088 the report's 40-odd calls are most of ORVIK's time: so the
// format's own text is copied as it is scanned, once, and numbers below 100
// need no division.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

const char blanks[] = "        ";

void pad(unsigned count)
{
    while (count != 0)
        count -= write_text(blanks, count < sizeof blanks - 1 ? count : sizeof blanks - 1, false);
}

// n in decimal, written backwards to end: where it begins. A division
// costs an 8088 about 160 clocks, and the report's numbers, 1 to 32, need
// none: the tens are counted off. (What the divisions leave is 10 or more.)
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
    for (char c; (c = *f) != '\0';) {
        if (c != '%') {
            f += write_text(f, 0xffffu, true);   // the format's own text
            continue;
        }
        bool left = *++f == '-';
        f += left;
        unsigned width = 0;
        for (unsigned digit; (digit = unsigned(*f - '0')) <= 9; ++f)
            width = (width << 3) + (width << 1) + digit;   // times ten: an 8088's MUL takes 130 clocks

        // A value's length is not needed where nothing is padded before
        // it: the copy stops at its NUL, and a value of 32,000 bytes is not
        // read once more to measure it.
        char digits[11];   // "-2147483648"
        const char* text = f;
        unsigned length = 1;
        switch (*f++) {
        case 'd':
            text = decimal(digits + sizeof digits, va_arg(args, int));
            length = unsigned(digits + sizeof digits - text);
            break;
        case 's':
            text = va_arg(args, const char*);
            length = width != 0 && !left ? unsigned(end_of(text) - text) : 0xffffu;
            break;
        case '\0':
            return;
        default:
            width = 0;   // any other character stands for itself
            break;
        }
        if (!left && width > length)
            pad(width - length);
        length = write_text(text, length, false);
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
