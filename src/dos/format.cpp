// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". print's text goes to output.cpp; format_into's
// into its buffer.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

// While format_into runs: where its next byte goes, and the end of its
// buffer, less the terminator's byte. nullptr while print runs.
char* capture_at;
char* capture_end;

void emit(const char* text, unsigned length)
{
    if (!capture_at) {
        write_text(text, length);
        return;
    }
    unsigned room = unsigned(capture_end - capture_at);
    if (length > room)
        length = room;
    for (; length != 0; --length)
        *capture_at++ = *text++;
}

void pad(unsigned count)
{
    if (!capture_at) {
        write_blanks(count);
        return;
    }
    unsigned room = unsigned(capture_end - capture_at);
    if (count > room)
        count = room;
    for (; count != 0; --count)
        *capture_at++ = ' ';
}

void vformat(const char* f, va_list args)
{
    for (;;) {
        const char* plain = f;
        while (*f && *f != '%')
            ++f;
        if (f != plain)
            emit(plain, unsigned(f - plain));
        if (!*f)
            return;
        bool left = *++f == '-';
        f += left;
        unsigned width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + unsigned(*f - '0');

        char digits[11];   // "-2147483648"
        const char* text = f;
        unsigned length = 1;
        if (*f == 'd') {
            int n = va_arg(args, int);
            unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
            char* p = digits + sizeof digits;
            // A division costs an 8088 about 160 clocks; the report's
            // numbers, 1 to 32, need none: the tens are counted off. (What
            // the divisions leave is 10 or more.)
            while (magnitude >= 100) {
                unsigned rest = magnitude / 10;
                *--p = char('0' + (magnitude - rest * 10));
                magnitude = rest;
            }
            char tens = '0';
            for (; magnitude >= 10; magnitude -= 10)
                ++tens;
            *--p = char('0' + magnitude);
            if (tens != '0')
                *--p = tens;
            if (n < 0)
                *--p = '-';
            text = p;
            length = unsigned(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = va_arg(args, const char*);
            length = span(text, 0xffff, '\0');
        } else if (*f) {
            width = 0;   // any other character stands for itself
        } else {
            return;
        }
        ++f;

        unsigned fill = width > length ? width - length : 0;
        if (!left && fill != 0)
            pad(fill);
        emit(text, length);
        if (left && fill != 0)
            pad(fill);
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
