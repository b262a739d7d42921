// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%".
#include "machine.h"
#include "platform.h"
#include "runtime.h"

#include <stdarg.h>

namespace {

// Where formatted text goes: into [at, end) of a buffer, or to standard
// output when at is null.
struct Sink {
    char* at;
    char* end;
};

void put(Sink& to, char c)
{
    if (!to.at)
        write_char(c);
    else if (to.at < to.end)
        *to.at++ = c;
}

void vformat(Sink& to, const char* f, va_list args)
{
    for (; *f; ++f) {
        if (*f != '%') {
            put(to, *f);
            continue;
        }
        bool left = *++f == '-';
        if (left)
            ++f;
        unsigned width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + unsigned(*f - '0');

        char digits[11];   // "-2147483648"
        const char* text;
        unsigned length;
        if (*f == 'd') {
            int n = va_arg(args, int);
            unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
            char* p = digits + sizeof digits;
            do
                *--p = char('0' + magnitude % 10);
            while ((magnitude /= 10) != 0);
            if (n < 0)
                *--p = '-';
            text = p;
            length = unsigned(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = va_arg(args, const char*);
            length = span(text, 0xffff, '\0');
        } else if (*f) {
            put(to, *f);
            continue;
        } else {
            break;
        }

        // The field: the text and the blanks that fill it out to its width,
        // the blanks counted here at negative places when they come first
        // and at places past the text when they come last.
        unsigned fill = width > length ? width - length : 0;
        unsigned i = left ? 0 : 0u - fill;
        for (unsigned end = i + length + fill; i != end; ++i)
            put(to, i >= length ? ' ' : peek(text + i));
    }
}

}  // namespace

void print(const char* format, ...)
{
    Sink to = {nullptr, nullptr};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
}

void format_into(char* buf, size_t size, const char* format, ...)
{
    if (size == 0)
        return;
    Sink to = {buf, buf + size - 1};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
    *to.at = '\0';
}
