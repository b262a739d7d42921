// Standard output in text mode, through a small buffer: the one place a line
// end becomes CR LF, and where a failed write is noticed and reported.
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
    if (c == '\n')
        append('\r');
    else if (c == ctrl_z && to_cooked_device())
        return;
    append(c);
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
