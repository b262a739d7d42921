// Standard output in text mode, through a buffer: the one place a line end
// becomes CR LF, and where a failed write is noticed and reported.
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

// What is written gathers in the buffer until flush_at bytes or more wait,
// and goes out in one write: a typical report in one. Text goes in piece
// bytes at a time, which take at most twice as many (an LF becomes CR LF),
// so the copy checks no room as it goes. After a failure nothing more is
// written, so a file on a full disk keeps an unbroken start of the report.
const unsigned flush_at = 320;
const unsigned piece = 32;
char out_buffer[flush_at + 2 * piece];
unsigned out_used;
bool out_failed;
// What handle 1 does with a Ctrl-Z, once DOS has been asked.
enum CtrlZ { not_asked, keep_ctrl_z, drop_ctrl_z };
unsigned char out_ctrl_z = not_asked;

// A write that DOS takes in part without an error means a full disk. Some
// kernels write what fits (FreeDOS), others nothing of a write that does
// not fit whole (MS-DOS 2.00 and 4.00, DR-DOS): so the rest goes again in
// halves, each as often as it fits, until not even one byte does. That is
// at most two writes for each halving: for a full buffer, 19.
void write_out(const char* data, unsigned size)
{
    unsigned chunk = size;
    while (size != 0 && !out_failed) {
        if (chunk > size)
            chunk = size;
        int written = dos_write(standard_output, data, chunk);
        if (written < 0) {
            out_failed = true;
            return;
        }
        data += written;
        size -= unsigned(written);
        if (unsigned(written) != chunk) {
            out_failed = chunk == 1;
            chunk /= 2;
        }
    }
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
void ask_about_ctrl_z()
{
    out_ctrl_z = (dos_device_info(standard_output) & (device_bit | raw_bit)) == device_bit
                     ? drop_ctrl_z
                     : keep_ctrl_z;
}

// How many of length bytes go in next, once the buffer has room for them.
unsigned room_for(unsigned length)
{
    if (out_used >= flush_at)
        flush_output();
    return length < piece ? length : piece;
}

// Copies text into the buffer in text mode: length bytes of it, or of a
// format's text, up to its first '%' or NUL, where it stops. Byte by byte, at
// the same few steps for each byte whatever it is: one compare lets the
// ordinary ones through, so LFs and Ctrl-Zs cost hardly more than letters.
// The loop calls nothing and keeps to five variables, so that the compiler
// holds them all in registers: on an 8088, about 60 clocks a byte where
// one kept in memory made it 110. A Ctrl-Z before DOS has been asked about
// handle 1 leaves it, and the loop goes on once it knows.
const char* copy_out(const char* text, unsigned length, bool format)
{
    while (length != 0) {
        const char* end = text + room_for(length);
        length -= unsigned(end - text);
        char* to = out_buffer + out_used;
        const unsigned char ctrl_z_rule = out_ctrl_z;
        for (; text != end; ++text) {
            char c = *text;
            if (static_cast<unsigned char>(c) <= '%') {
                if (c == '\n') {
                    *to++ = '\r';
                } else if (c == ctrl_z && ctrl_z_rule != keep_ctrl_z) {
                    if (ctrl_z_rule == not_asked)
                        break;
                    continue;
                } else if ((c == '%' || c == '\0') && format) {
                    break;
                }
            }
            *to++ = c;
        }
        out_used = unsigned(to - out_buffer);
        if (text == end)
            continue;
        if (*text != ctrl_z)
            break;   // a format's '%' or end
        ask_about_ctrl_z();
        length += unsigned(end - text);
    }
    return text;
}

}  // namespace

void write_text(const char* text, unsigned length)
{
    copy_out(text, length, false);
}

const char* write_format_text(const char* format)
{
    return copy_out(format, 0xffff, true);
}

void write_blanks(unsigned count)
{
    while (count != 0) {
        unsigned n = room_for(count);
        count -= n;
        char* to = out_buffer + out_used;
        out_used += n;
        for (; n != 0; --n)
            *to++ = ' ';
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
