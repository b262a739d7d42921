// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". print's text goes to output.cpp; format_into's
// into its buffer.
//
// On an 8088 the report's 40-odd calls were most of ORVIK's time: so the
// loops keep to few variables, which the compiler can then hold in
// registers, and call nothing.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

// While format_into runs: where its next byte goes, and the end of its
// buffer, less the terminator's byte. nullptr while print runs.
char* capture_at;
char* capture_end;

// The text of the format f up to its next '%' or its end, where it stops.
const char* emit_format_text(const char* f)
{
    if (!capture_at)
        return write_format_text(f);
    char* to = capture_at;
    const char* end = capture_end;
    for (char c; (c = *f) != '%' && c != '\0'; ++f)
        if (to != end)
            *to++ = c;
    capture_at = to;
    return f;
}

void emit(const char* text, unsigned length)
{
    if (!capture_at) {
        write_text(text, length);
        return;
    }
    char* to = capture_at;
    unsigned room = unsigned(capture_end - to);
    if (length > room)
        length = room;
    for (; length != 0; --length)
        *to++ = *text++;
    capture_at = to;
}

void pad(unsigned count)
{
    if (!capture_at) {
        write_blanks(count);
        return;
    }
    char* to = capture_at;
    unsigned room = unsigned(capture_end - to);
    if (count > room)
        count = room;
    for (; count != 0; --count)
        *to++ = ' ';
    capture_at = to;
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
    while (*(f = emit_format_text(f)) != '\0') {
        bool left = *++f == '-';
        f += left;
        unsigned width = 0;
        for (unsigned digit; (digit = unsigned(*f - '0')) <= 9; ++f)
            width = (width << 3) + (width << 1) + digit;   // times ten: an 8088's MUL takes 130 clocks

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
            length = span(text, 0xffff, '\0');
            break;
        case '\0':
            return;
        default:
            width = 0;   // any other character stands for itself
            break;
        }
        if (width > length) {
            unsigned fill = width - length;
            if (!left)
                pad(fill);
            emit(text, length);
            if (left)
                pad(fill);
        } else {
            emit(text, length);
        }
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
