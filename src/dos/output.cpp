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

// What is written gathers in a buffer, and goes out in one write when the
// buffer is full or the report ends. The buffer is the free memory above
// the copy of the environment, up to most_buffered bytes: a typical report
// goes out in one write, a 32,000-byte value in two to four, where a write
// of 300 bytes costs DOSBox as much as some 900 instructions; and a
// write's count stays below 8000h, which dos_write's result could not tell
// from an error. After a failure nothing more is written, so a file on a
// full disk keeps an unbroken start of the report.
const unsigned most_buffered = 16384;
char* out_buffer;   // found with the first text
char* out_at;       // where the next byte goes
char* out_end;      // the buffer's end
bool out_failed;
// What handle 1 does with a Ctrl-Z, once DOS has been asked.
enum CtrlZ { not_asked, keep_ctrl_z, drop_ctrl_z };
unsigned char out_ctrl_z = not_asked;

// A write that DOS takes in part without an error means a full disk. Some
// kernels write what fits (FreeDOS), others nothing of a write that does
// not fit whole (MS-DOS 2.00 and 4.00, DR-DOS): so the rest goes again in
// halves, each as often as it fits, until not even one byte does. That is
// at most two writes for each halving: for a full buffer, 29.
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
    write_out(out_buffer, unsigned(out_at - out_buffer));
    out_at = out_buffer;
}

// The buffer: the free memory the start-up left above the copy of the
// environment, at least 256 bytes, found with the first text.
void find_buffer()
{
    out_buffer = dos_free_start();
    const unsigned free = unsigned(dos_free_end() - out_buffer);
    out_at = out_buffer;
    out_end = out_buffer + (free < most_buffered ? free : most_buffered);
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

}  // namespace


// Ordinary bytes, those above '%', go in a loop of eight steps a byte that
// calls nothing: an 8088 spends some 60 clocks on each. The others are
// looked at after it, and a run of one of them (LFs, Ctrl-Zs, blanks) goes
// at a few steps a byte, so that no value costs many more steps a byte
// than letters do.
const char* put_text(const char* text, char stop)
{
    if (!out_buffer)
        find_buffer();
    char* to = out_at;
    char* const last = out_end - 1;   // room for a CR LF
    for (;;) {
        char c = *text;
        if (static_cast<unsigned char>(c) > '%' && to < last) {
            do {
                *to++ = c;
                c = *++text;
            } while (static_cast<unsigned char>(c) > '%' && to < last);
        }
        if (c == '\n' && to < last) {
            do {
                to[0] = '\r';
                to[1] = '\n';
                to += 2;
            } while (*++text == '\n' && to < last);
            continue;
        }
        if (c == '\0' || c == stop)
            break;
        if (to >= last) {   // full: written out
            out_at = to;
            flush_output();
            to = out_at;
            continue;
        }
        if (c == ctrl_z && out_ctrl_z != keep_ctrl_z) {
            if (out_ctrl_z == not_asked) {
                ask_about_ctrl_z();
                continue;
            }
            while (*++text == ctrl_z) {   // dropped
            }
            continue;
        }
        // A blank, a '%' or a Ctrl-Z kept, another control byte: it, and
        // any more of it at once after it.
        do
            *to++ = c;
        while (*++text == c && to < last);
    }
    out_at = to;
    return text;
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
