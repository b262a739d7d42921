// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as
// itself, so "%%" gives "%". Text is handed on a stretch at a time, for
// string moves: the plain text between conversions, a number's digits, a
// whole value.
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

// length bytes of the far string text.
void put(Sink& to, const char* text, unsigned length)
{
    if (!to.at) {
        write_output(text, length);
        return;
    }
    unsigned room = unsigned(to.end - to.at);
    if (length > room)
        length = room;
    fetch(to.at, text, length);
    to.at += length;
}

const char blanks[] = "                    ";   // as many as the report's widest field

void put_blanks(Sink& to, unsigned count)
{
    while (count != 0) {
        unsigned part = count < sizeof blanks - 1 ? count : sizeof blanks - 1;
        put(to, blanks, part);
        count -= part;
    }
}

void vformat(Sink& to, const char* f, va_list args)
{
    for (;;) {
        unsigned plain = 0;
        while (f[plain] != '\0' && f[plain] != '%')
            ++plain;
        put(to, f, plain);
        f += plain;
        if (*f == '\0' || *++f == '\0')
            return;

        bool left = *f == '-';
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
        } else {
            put(to, f++, 1);
            continue;
        }
        ++f;

        unsigned fill = width > length ? width - length : 0;
        if (!left)
            put_blanks(to, fill);
        put(to, text, length);
        if (left)
            put_blanks(to, fill);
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
