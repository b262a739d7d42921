// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". Everything goes through output.cpp, which
// format_into redirects into its buffer.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

void vformat(const char* f, va_list args)
{
    for (;;) {
        const char* plain = f;
        while (*f && *f != '%')
            ++f;
        if (f != plain)
            write_text(as_far(plain), unsigned(f - plain));
        if (!*f)
            return;
        bool left = *++f == '-';
        f += left;
        unsigned width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + unsigned(*f - '0');

        char digits[11];   // "-2147483648"
        FarString text = as_far(f);
        unsigned length = 1;
        if (*f == 'd') {
            int n = va_arg(args, int);
            unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
            char* p = digits + sizeof digits;
            do {
                unsigned rest = magnitude / 10;
                *--p = char('0' + (magnitude - rest * 10));
                magnitude = rest;
            } while (magnitude != 0);
            if (n < 0)
                *--p = '-';
            text = as_far(p);
            length = unsigned(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = as_far(va_arg(args, const char*));
            length = span(text, 0xffff, '\0');
        } else if (*f) {
            width = 0;   // any other character stands for itself
        } else {
            return;
        }
        ++f;

        unsigned fill = width > length ? width - length : 0;
        if (!left && fill != 0)
            write_blanks(fill);
        write_text(text, length);
        if (left)
            write_blanks(fill);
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
