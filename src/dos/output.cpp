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
const char crlf[] = "\r\n";
const char blank[] = " ";
const unsigned device_bit = 0x80;   // in the device information word of INT 21h 4400h
const unsigned raw_bit = 0x20;
const unsigned asked_bit = 0x01;

// What is written goes out a buffer at a time; a stretch that does not fit
// in what is left of it is written after what the buffer holds, and one as
// long as the buffer goes to DOS straight from where it lies. After the
// first failure nothing more is written, so a file on a full disk keeps an
// unbroken start of the report rather than pieces of it.
char out_buffer[128];
unsigned out_used;
bool out_failed;
// 0 until DOS is asked; then the device and raw bits of what it said, and
// asked_bit so that it is never 0 again.
unsigned char out_kind;

// size bytes of a far string, unless a write has failed already.
void write_out(FarString text, unsigned size)
{
    if (size != 0 && !out_failed && dos_write(standard_output, text, size) != int(size))
        out_failed = true;
}

// size bytes of a far string as they are, moved by the CPU's string
// instructions: into the buffer, or into format_into's while it captures.
void put(FarString text, unsigned size)
{
    char* to;
    if (capture_at) {
        unsigned room = unsigned(capture_end - capture_at);
        if (size > room)
            size = room;
        to = capture_at;
        capture_at += size;
    } else {
        if (size > sizeof out_buffer - out_used) {
            flush_output();
            if (size >= sizeof out_buffer) {
                write_out(text, size);
                return;
            }
        }
        to = out_buffer + out_used;
        out_used += size;
    }
    far_copy(to, text, size);
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte. DOS is asked only once a Ctrl-Z turns up.
bool to_cooked_device()
{
    if (out_kind == 0)
        out_kind = static_cast<unsigned char>(
            (dos_device_info(standard_output) & (device_bit | raw_bit)) | asked_bit);
    return out_kind == (device_bit | asked_bit);
}

}  // namespace

char* capture_at;
char* capture_end;

// The CPU's string scan finds each LF, then each Ctrl-Z before it, and the
// stretches between them go out whole: a value of 32,000 bytes costs a few
// string instructions and one write. Each byte is scanned once for each.
void write_text(FarString text, unsigned length)
{
    if (capture_at) {
        put(text, length);
        return;
    }
    for (;;) {
        unsigned line = span(text, length, '\n');   // up to the next LF, or all
        length -= line;
        while (line != 0) {
            unsigned plain = span(text, line, ctrl_z);
            put(text, plain);
            text += plain;
            line -= plain;
            if (line != 0) {   // at a Ctrl-Z
                if (!to_cooked_device())
                    put(text, 1);
                ++text;
                --line;
            }
        }
        if (length == 0)
            return;
        put(as_far(crlf), 2);
        ++text;
        --length;
    }
}

void flush_output()
{
    write_out(as_far(out_buffer), out_used);
    out_used = 0;
}

void write_blanks(unsigned count)
{
    for (; count != 0; --count)
        put(as_far(blank), 1);
}

int end_output()
{
    flush_output();
    if (!out_failed)
        return 0;
    dos_write(standard_error, as_far(write_error), sizeof write_error - 1);
    return 1;
}

void finish()
{
    dos_exit(end_output());
}
