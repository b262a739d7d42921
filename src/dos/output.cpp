// Standard output in text mode, through a small buffer: where a line end
// becomes CR LF, and where a failed write is noticed and reported.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

const int standard_output = 1;
const int standard_error = 2;
const char write_error[] = "ORVIK: write error\r\n";
const char line_end[] = "\r\n";
const char ctrl_z = '\x1a';
const unsigned device_bit = 0x80;   // in the device information word of INT 21h 4400h
const unsigned raw_bit = 0x20;

// Writes go out a buffer at a time; after the first failure nothing more is
// written, so a file on a full disk keeps an unbroken start of the report
// rather than pieces of it.
char out_buffer[128];
unsigned out_used;
bool out_failed;
char out_kind;   // 0 until asked, then 1 for a cooked character device, 2 for others

void flush_output()
{
    if (out_used != 0 && !out_failed &&
        dos_write(standard_output, out_buffer, out_used) != int(out_used))
        out_failed = true;
    out_used = 0;
}

// Moves size bytes of the far string from into the buffer, a string move
// for each buffer's worth.
void buffer(const char* from, unsigned size)
{
    while (size != 0) {
        if (out_used == sizeof out_buffer)
            flush_output();
        unsigned room = sizeof out_buffer - out_used;
        unsigned part = size < room ? size : room;
        fetch(out_buffer + out_used, from, part);
        out_used += part;
        from += part;
        size -= part;
    }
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

// Each stretch up to the next LF, or Ctrl-Z for a cooked device, is found by
// the string scan and moved in one piece.
void write_output(const char* text, unsigned length)
{
    while (length != 0) {
        unsigned line = span(text, length, '\n');
        unsigned kept = span(text, line, ctrl_z);
        if (kept < line && !to_cooked_device())
            kept = line;
        buffer(text, kept);
        if (kept == length)
            return;
        if (kept == line)   // stopped at the LF; otherwise at a Ctrl-Z, left out
            buffer(line_end, 2);
        text += kept + 1;
        length -= kept + 1;
    }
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
