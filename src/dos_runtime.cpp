// The DOS layer's runtime: platform.h on the machine side of dos_machine.h,
// with a printf for what the report formats, the environment-block scan and
// text-mode output through a small buffer.
#include "dos_runtime.h"

#include "dos_machine.h"
#include "platform.h"

#include <stdarg.h>

namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;
constexpr char write_error[] = "ORVIK: write error\r\n";
constexpr char ctrl_z = '\x1a';
constexpr int device_bit = 0x80;   // in the device information word of INT 21h 4400h
constexpr int raw_bit = 0x20;

// Standard output in text mode. Writes go out a buffer at a time; after the
// first failure nothing more is written, so a file on a full disk keeps an
// unbroken start of the report rather than pieces of it.
char out_buffer[128];
unsigned out_used;
bool out_failed;
char out_kind;   // 0 until asked, then 'c' for a cooked character device, 'o' for others

void flush_output()
{
    if (out_used != 0 && !out_failed &&
        dos_write(standard_output, out_buffer, out_used) != int(out_used))
        out_failed = true;
    out_used = 0;
}

void append(char c)
{
    if (out_used == sizeof out_buffer)
        flush_output();
    out_buffer[out_used++] = c;
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte.
bool to_cooked_device()
{
    if (out_kind == 0) {
        int info = dos_device_info(standard_output);
        out_kind = info >= 0 && (info & (device_bit | raw_bit)) == device_bit ? 'c' : 'o';
    }
    return out_kind == 'c';
}

// The one place a line end becomes CR LF.
void put_output(char c)
{
    if (c == '\n')
        append('\r');
    else if (c == ctrl_z && to_cooked_device())
        return;
    append(c);
}

// Where formatted text goes: into [at, end) of a buffer, or to standard
// output when at is null.
struct Sink {
    char* at;
    char* end;
};

void put(Sink& to, char c)
{
    if (!to.at)
        put_output(c);
    else if (to.at < to.end)
        *to.at++ = c;
}

void pad(Sink& to, int count)
{
    for (; count > 0; --count)
        put(to, ' ');
}

// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as itself,
// so "%%" gives "%".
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
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + (*f - '0');

        char digits[11];   // "-2147483648"
        const char* text;
        int length = 0;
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
            length = int(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = va_arg(args, const char*);
            while (peek(text + length))
                ++length;
        } else if (*f) {
            put(to, *f);
            continue;
        } else {
            break;
        }

        if (!left)
            pad(to, width - length);
        for (int i = 0; i < length; ++i)
            put(to, peek(text + i));
        if (left)
            pad(to, width - length);
    }
}

}  // namespace

void print(const char* format, ...)
{
    Sink to{nullptr, nullptr};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
}

void format_into(char* buf, size_t size, const char* format, ...)
{
    if (size == 0)
        return;
    Sink to{buf, buf + size - 1};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
    *to.at = '\0';
}

const char* find_entry(const char* block, const char* name)
{
    for (const char* entry = block; peek(entry); ) {
        const char* p = entry;
        const char* n = name;
        while (*n && peek(p) == *n) {
            ++p;
            ++n;
        }
        if (!*n && peek(p) == '=')
            return p + 1;
        while (peek(entry++)) {
        }
    }
    return nullptr;
}

const char* lookup(const char* name)
{
    const char* block = dos_environment();
    return block ? find_entry(block, name) : nullptr;
}

int end_output()
{
    flush_output();
    if (!out_failed)
        return 0;
    dos_write(standard_error, write_error, sizeof write_error - 1);
    return 1;
}

void finish()
{
    dos_exit(end_output());
}
