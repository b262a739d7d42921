// Standard output in text mode, through a small buffer: the one place a line
// end becomes CR LF, and where a failed write is noticed and reported. It
// also lends the formatter to format_into, by capturing what it writes.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

const int standard_output = 1;
const int standard_error = 2;
const char write_error[] = "ORVIK: write error\r\n";
const char ctrl_z = '\x1a';
const unsigned device_bit = 0x80;   // in the device information word of INT 21h 4400h
const unsigned raw_bit = 0x20;

// The report's own text goes out a buffer at a time, and most values in a
// write of their own. After the first failure nothing more is written, so a
// file on a full disk keeps an unbroken start of the report rather than
// pieces of it.
char out_buffer[128];
unsigned out_used;
bool out_failed;
char out_kind;   // 0 until asked, then 1 for a cooked character device, 2 for others

// Where format_into's text goes instead, while it formats.
char* capture_at;
char* capture_end;

// size bytes of a far string, unless a write has failed already.
void write_out(const char* text, unsigned size)
{
    if (size != 0 && !out_failed && dos_write(standard_output, text, size) != int(size))
        out_failed = true;
}

void flush_output()
{
    write_out(out_buffer, out_used);
    out_used = 0;
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte. DOS is asked only once a Ctrl-Z turns up.
bool to_cooked_device()
{
    if (out_kind == 0) {
        unsigned info = dos_device_info(standard_output);
        out_kind = (info & (device_bit | raw_bit)) == device_bit ? 1 : 2;
    }
    return out_kind == 1;
}

}  // namespace

void write_char(char c)
{
    if (capture_at) {
        if (capture_at < capture_end)
            *capture_at++ = c;
        return;
    }
    if (c == '\n')
        write_char('\r');
    else if (c == ctrl_z && to_cooked_device())
        return;
    if (out_used == sizeof out_buffer)
        flush_output();
    out_buffer[out_used++] = c;
}

// Text with neither an LF nor a Ctrl-Z in it, which the CPU's string scan
// tells, goes to DOS straight from where it lies, in one write after what
// the buffer holds: a value of 32,000 bytes costs three string instructions
// and one call. Any other goes a character at a time.
ORVIK_NOINLINE void write_text(const char* text, unsigned length)
{
    if (!capture_at &&
        span(text, length, '\n') == length && span(text, length, ctrl_z) == length) {
        flush_output();
        write_out(text, length);
        return;
    }
    for (; length != 0; --length)
        write_char(peek(text++));
}

void start_capture(char* at, char* end)
{
    capture_at = at;
    capture_end = end;
}

char* end_capture()
{
    char* at = capture_at;
    capture_at = nullptr;
    return at;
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
